// The report's data as its page uses it: the columns of numbers decoded, and
// the texts made of its days, times, numbers and referrers. Nothing here
// touches the page.
'use strict';
// eslint-disable-next-line no-unused-vars
const ReportData = (() => {
  // The columns of numbers, each a string: five bits of a zigzag-coded
  // number a character (base64url), lowest first, the upper half of the
  // alphabet saying that more follows; in a column that may hold nothing,
  // 0 is nothing and each number is one higher.
  const DIGITS = new Int8Array(128).fill(-1);
  'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'.split('').forEach((c, k) => { DIGITS[c.charCodeAt(0)] = k; });
  // (One kind of array for every column, and a number of one character
  // read at once: most are.) Nothing reads back as NaN.
  // A live page's updates carry the columns as lists of numbers (null: nothing).
  const numbers = (text, count, nullable) => {
    if (typeof text !== 'string') return Float64Array.from(text, (v) => (v === null ? NaN : v));
    const out = new Float64Array(count);
    const length = text.length;
    let at = 0;
    for (let k = 0; k < count && at < length; k++) {
      let digit = DIGITS[text.charCodeAt(at++)];
      if (digit < 32 && !nullable) {
        out[k] = digit & 1 ? -((digit + 1) >> 1) : digit >> 1;
        continue;
      }
      let code = digit & 31;
      for (let scale = 32; digit >= 32; scale *= 32) {
        digit = DIGITS[text.charCodeAt(at++)];
        code += (digit & 31) * scale;
      }
      if (nullable && code-- === 0) out[k] = NaN;
      else out[k] = code % 2 ? -(code + 1) / 2 : code / 2;
    }
    return out;
  };
  const sum = (column) => column.reduce((a, b) => a + b, 0);

  // A data set's rows, R, and their number, n: the columns as the page uses
  // them, first and last seen (NaN: no time) from the previous row's first
  // seen and the row's own, the ends of each row's days from their counts.
  // The landing pages wait for readLandings.
  function rowsOf(data) {
    const R = data.rows;
    const n = R.referrer.length;
    for (const name of ['origin', 'class', 'clicks', 'landing', 'source', 'dayCount']) R[name] = numbers(R[name], n, false);
    R.firstStep = numbers(R.firstStep, n, true);
    R.lastAfter = numbers(R.lastAfter, n, true);
    for (const name of ['day', 'dayClicks']) R[name] = numbers(R[name], sum(R.dayCount), false);
    // What rows share, by the row's class: type, crawler, spam, offsets from UTC of first and last seen.
    ['type', 'bot', 'spam', 'firstOffset', 'lastOffset'].forEach((name, k) => {
      const ofClass = Float64Array.from(data.classes, (parts) => parts[k]);
      const column = new Float64Array(n);
      for (let i = 0; i < n; i++) column[i] = ofClass[R.class[i]];
      R[name] = column;
    });
    const first = new Float64Array(n);
    const last = new Float64Array(n);
    let previous = 0;
    for (let i = 0; i < n; i++) {
      const step = R.firstStep[i];
      first[i] = step === step ? (previous += step) : NaN;
      last[i] = R.lastAfter[i] + (step === step ? first[i] : 0);
    }
    const ends = (counts) => {
      const out = new Uint32Array(n);
      let total = 0;
      for (let i = 0; i < n; i++) out[i] = total += counts[i];
      return out;
    };
    R.first = first;
    R.last = last;
    R.dayEnds = ends(R.dayCount);
    return { R, n };
  }
  // The landing pages of rowsOf's rows, read when a row's details first need them.
  function readLandings(R, n) {
    if (R.landingEnds) return;
    R.landingCount = numbers(R.landingCount, n, false);
    for (const name of ['landingPage', 'landingClicks']) R[name] = numbers(R[name], sum(R.landingCount), false);
    let end = 0;
    R.landingEnds = R.landingCount.map((count) => (end += count));
  }

  const DAY_MS = 86400000;
  const pad = (v) => String(v).padStart(2, '0');
  // A data set's days count from its first day, its times from its first time.
  function textsOf(data) {
    const dayText = (d) => new Date((data.firstDay + d) * DAY_MS).toISOString().slice(0, 10);
    const dayOfText = (text) => {
      const ms = Date.parse(text + 'T00:00:00Z');
      return Number.isNaN(ms) ? null : Math.round(ms / DAY_MS) - data.firstDay;
    };
    // A time as the log wrote it: "2026-12-08T17:13:23+02:00".
    const timeText = (seconds, offset) => {
      if (Number.isNaN(seconds)) return '';
      const text = new Date((data.firstTime + seconds) * 1000).toISOString().slice(0, 19);
      const a = Math.abs(offset);
      return text + (offset < 0 ? '-' : '+') + pad(Math.floor(a / 60)) + ':' + pad(a % 60);
    };
    return { dayText, dayOfText, timeText };
  }
  const number = (v) => v.toLocaleString('en-US');
  const isWebAddress = (text) => /^https?:\/\//i.test(text);
  // The site of a referrer: its host, lower case, without "www.".
  const siteOf = (text) => {
    const m = /^[a-z][a-z0-9+.-]*:\/\/([^/?#]*)/i.exec(text);
    let host = (m ? m[1] : text.split('/')[0]).toLowerCase();
    const at = host.lastIndexOf('@');
    if (at >= 0) host = host.slice(at + 1);
    return host.startsWith('www.') ? host.slice(4) : host;
  };

  return { rowsOf, readLandings, textsOf, number, isWebAddress, siteOf };
})();

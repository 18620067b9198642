// The orders of the report's table: its referrers' rows and its sites, by
// the column chosen, descending or not; equal keys keep the scan's order.
'use strict';
// eslint-disable-next-line no-unused-vars
const ReportOrder = (() => {
  const compareText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  // Texts sort without regard to case ("HttP://" among "http://"); texts
  // that differ in case alone, by their bytes.
  const lower = (text) => text.toLowerCase();

  // The rows (their numbers, in the scan's order) sorted by `sort`, by the
  // keys of `key`: clicks, first and last (numbers; clicks whole and not
  // negative), type, source and landing (texts), and for the referrer
  // origins (the rows' origins, lower case, by number), origin(i),
  // lowerRest(i), lowerReferrer(i) and referrer(i).
  function rows(list, sort, desc, key) {
    const dir = desc ? -1 : 1;
    const numeric = { clicks: key.clicks, first: key.first, last: key.last }[sort];
    if (numeric) {
      const count = list.length;
      let most = 1;
      for (const i of list) most = Math.max(most, Math.abs(numeric(i)));
      // Clicks, whole numbers mostly small, by counting: the rows of each
      // number of clicks in the scan's order, the numbers in order.
      if (sort === 'clicks' && most <= 4 * count + 1024) {
        const at = new Uint32Array(most + 2);
        const slot = (i) => (dir < 0 ? most - key.clicks(i) : key.clicks(i));
        for (const i of list) at[slot(i) + 1]++;
        for (let c = 1; c < at.length; c++) at[c] += at[c - 1];
        const sorted = new Array(count);
        for (const i of list) sorted[at[slot(i)]++] = i;
        return sorted;
      }
      // Else each row as one number, key * count + position: a typed array
      // sorts a million of them in a blink, and equal keys keep the scan's order.
      if ((most + 1) * count < Number.MAX_SAFE_INTEGER) {
        const packed = new Float64Array(count);
        for (let k = 0; k < count; k++) packed[k] = dir * numeric(list[k]) * count + k;
        packed.sort();
        const sorted = new Array(count);
        for (let k = 0; k < count; k++) sorted[k] = list[packed[k] - Math.floor(packed[k] / count) * count];
        return sorted;
      }
    }
    if (sort === 'referrer') return byReferrer(list, dir, key);
    const text = { type: key.type, source: key.source, landing: key.landing }[sort];
    const keyOf = numeric || text || key.clicks;
    const keys = list.map(keyOf);
    const folded = text ? keys.map(lower) : keys;
    const order = list.map((_, k) => k);
    // Equal keys keep the scan's order (rows are in it): the sort is stable.
    order.sort((a, b) => dir * (compareText(folded[a], folded[b]) || compareText(keys[a], keys[b])) || a - b);
    return order.map((k) => list[k]);
  }
  // By referrer, lower case, without putting the referrers together: rows of
  // one origin (lower case) by their rests; of two origins neither of which
  // starts the other, by the origins; else (http://a.example and
  // http://a.example.org) whole. Texts equal but for case by their bytes.
  function byReferrer(list, dir, key) {
    const sorted = [...new Set(key.origins)].sort(compareText);
    const position = new Map(sorted.map((o, k) => [o, k]));
    // The origins that start with the one at position k lie right after it, up to end[k].
    const end = sorted.map((o, k) => {
      let j = k + 1;
      while (j < sorted.length && sorted[j].startsWith(o)) j++;
      return j;
    });
    const at = key.origins.map((o) => position.get(o));
    const compare = (a, b) => {
      const pa = at[key.origin(a)];
      const pb = at[key.origin(b)];
      if (pa === pb) return compareText(key.lowerRest(a), key.lowerRest(b));
      if ((pa < pb && pb < end[pa]) || (pb < pa && pa < end[pb])) return compareText(key.lowerReferrer(a), key.lowerReferrer(b));
      return pa - pb;
    };
    const order = list.slice();
    order.sort((a, b) => dir * (compare(a, b) || compareText(key.referrer(a), key.referrer(b))) || a - b);
    return order;
  }
  // Sites ({ site, clicks, rows, first, last }, first and last null without a time) sorted by `sort`.
  function sites(list, sort, desc) {
    const dir = desc ? -1 : 1;
    const key = { site: 'site', clicks: 'clicks', rows: 'rows', first: 'first', last: 'last' }[sort] || 'clicks';
    const value = (s) => (s[key] === null ? -Infinity : key === 'site' ? lower(s.site) : s[key]);
    return list.sort((a, b) => dir * (compareText(value(a), value(b)) || compareText(a.site, b.site)));
  }

  return { rows, sites };
})();

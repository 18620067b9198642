// The live report's part of the page: it keeps the rows the server sent,
// listens to /events for the new and changed ones, and hands the page a data
// set of the report's shape with each update (load() keeps the view). Texts
// from the logs go into the page only through the report's own code.
'use strict';
// eslint-disable-next-line no-unused-vars
function BacktrailLive(show) {
  const rows = []; // each row as the server wrote it, by its number
  let last = null; // the latest update's texts: files, status, time, domain, period, unreadable
  const status = document.getElementById('status');
  // A referrer's origin, as the report writes it: its scheme and host, up to "/", "?" or "#".
  const originOf = (referrer) => {
    const scheme = referrer.indexOf('://');
    if (scheme < 0) return '';
    const rest = referrer.slice(scheme + 3).search(/[/?#]/);
    return rest < 0 ? referrer : referrer.slice(0, scheme + 3 + rest);
  };
  // A table of texts, each once, by number.
  const table = () => {
    const list = [];
    const ids = new Map();
    const add = (text) => {
      let id = ids.get(text);
      if (id === undefined) {
        id = list.length;
        ids.set(text, id);
        list.push(text);
      }
      return id;
    };
    return { list, add };
  };
  const statusText = () => 'Live: updated ' + last.time + ', ' + last.files.length + (last.files.length === 1 ? ' file' : ' files') + ' followed';
  // The rows as the report's data: its columns as lists of numbers, its
  // times from the earliest first seen, its days from that one's day.
  function data() {
    const types = table();
    const pages = table();
    const origins = table();
    const sources = table();
    const classes = table();
    const R = { referrer: [], origin: [], class: [], clicks: [], landing: [], firstStep: [], lastAfter: [], source: [], landingCount: [], landingPage: [], landingClicks: [], dayCount: [], day: [], dayClicks: [] };
    let firstTime = Infinity;
    for (const row of rows) if (row && row.f) firstTime = Math.min(firstTime, row.f[0]);
    if (firstTime === Infinity) firstTime = 0;
    const firstDay = Math.floor(firstTime / 86400);
    let previous = 0;
    for (const row of rows) {
      const origin = originOf(row.r);
      R.referrer.push(row.r.slice(origin.length));
      R.origin.push(origins.add(origin));
      R.class.push(classes.add(JSON.stringify([types.add(row.t), row.b, row.s, row.f ? row.f[1] : 0, row.a ? row.a[1] : 0])));
      R.clicks.push(row.c);
      R.landing.push(pages.add(row.l));
      R.source.push(sources.add(JSON.stringify([row.k, row.m])));
      const first = row.f ? row.f[0] - firstTime : 0;
      R.firstStep.push(row.f ? first - previous : null);
      if (row.f) previous = first;
      R.lastAfter.push(row.a ? row.a[0] - firstTime - first : null);
      R.landingCount.push(row.lp.length);
      for (const [page, clicks] of row.lp) {
        R.landingPage.push(pages.add(page));
        R.landingClicks.push(clicks);
      }
      R.dayCount.push(row.d.length);
      for (const [day, clicks] of row.d) {
        R.day.push(day - firstDay);
        R.dayClicks.push(clicks);
      }
    }
    return {
      rows: R,
      types: types.list,
      pages: pages.list,
      origins: origins.list,
      classes: classes.list.map((c) => JSON.parse(c)),
      sources: sources.list.map((s) => JSON.parse(s)),
      domain: last.domain,
      status: statusText(),
      files: last.files,
      unreadable: last.unreadable,
      period: last.period,
      bySite: false,
      firstTime,
      firstDay,
    };
  }
  const events = new EventSource('/events');
  events.addEventListener('rows', (event) => {
    const update = JSON.parse(event.data);
    if (update.reset) rows.length = 0;
    // A row the page has comes with its counts and times alone.
    for (const row of update.rows) rows[row.i] = Object.assign(rows[row.i] || {}, row);
    rows.length = update.count;
    last = update;
    show(data());
    document.body.dataset.live = String(update.version);
  });
  events.addEventListener('open', () => {
    document.body.dataset.connected = 'true';
    if (last) status.textContent = statusText();
  });
  // The browser tries again by itself; the page says so meanwhile.
  events.addEventListener('error', () => {
    document.body.dataset.connected = 'false';
    status.textContent = 'Live: connection lost' + (last ? ' (last updated ' + last.time + ')' : '') + ', reconnecting…';
  });
}

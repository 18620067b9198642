// The report's page: reads the scan's results from the JSON element and
// shows them. Texts from the logs go into the page as text only
// (textContent, attribute setters), never as markup.
'use strict';
(function () {
  const dataElement = document.getElementById('data');
  // The data shown, and its rows and their number: set by load(), which a
  // live page calls again with each update (the view stays as it is).
  let data = null;
  let R = null;
  let n = 0;
  // The texts of the data set's days and times (set by load()), and of numbers and referrers.
  let dayText = null;
  let dayOfText = null;
  let timeText = null;
  const { number, isWebAddress, siteOf } = ReportData;
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const CATS = ['people', 'crawlers', 'spam'];
  const ROW_HEIGHT = 30;

  // Who clicked: 0 people, 1 crawlers, 2 spam (spam first: a spammer may also look like a crawler).
  let cat = null;
  // A referrer is its origin (scheme and host, each once in a table) and the rest.
  const referrerOf = (i) => data.origins[R.origin[i]] + R.referrer[i];
  // Lower case, the origins and the rests apart (an origin ends before "/",
  // "?" or "#": the two halves lower-cased are the whole lower-cased).
  let lowerOrigins = [];
  let lowerRests = null; // made on the first search or sort by referrer
  const lowerRest = (i) => {
    if (!lowerRests) lowerRests = R.referrer.map((r) => r.toLowerCase());
    return lowerRests[i];
  };
  const lowerReferrer = (i) => lowerOrigins[R.origin[i]] + lowerRest(i);
  // Which rows hold the text q (lower case): those whose origin holds it,
  // whose rest holds it, or whose origin ends with a start of q and whose
  // rest starts with the remainder.
  const holding = (q) => {
    const inOrigin = lowerOrigins.map((o) => o.includes(q));
    const remainders = lowerOrigins.map((o) => {
      const found = [];
      for (let k = 1; k < q.length; k++) if (o.endsWith(q.slice(0, k))) found.push(q.slice(k));
      return found;
    });
    return (i) => {
      const o = R.origin[i];
      if (inOrigin[o]) return true;
      const rest = lowerRest(i);
      return rest.includes(q) || remainders[o].some((r) => rest.startsWith(r));
    };
  };
  // Each row's source: its kind (a number, as KINDS has them) and the text the table shows.
  const KINDS = ['search', 'social', 'ai', 'website', 'crawler', 'spam'];
  const KIND_LABELS = ['Search', 'Social', 'AI assistant', 'Website', 'Crawler', 'Spam'];
  let sourceKinds = [];
  let sourceTexts = [];
  let kindOf = null;
  const sourceText = (i) => sourceTexts[R.source[i]];
  const dayStart = (i) => (i ? R.dayEnds[i - 1] : 0);
  // First and last seen compare as instants (the time as written less its
  // offset from UTC), as the scan keeps them; a row without a time comes before all.
  const firstInstant = (i) => R.first[i] - 60 * R.firstOffset[i];
  const lastInstant = (i) => R.last[i] - 60 * R.lastOffset[i];
  const NO_TIME = -1e7;
  // A row's site, found once for each origin.
  let originSites = [];
  // What follows from the rows alone, found once for each data set.
  function derive() {
    cat = new Uint8Array(n);
    for (let i = 0; i < n; i++) cat[i] = R.spam[i] ? 2 : R.bot[i] ? 1 : 0;
    lowerOrigins = data.origins.map((o) => o.toLowerCase());
    lowerRests = null;
    sourceKinds = data.sources.map(([kind]) => (KINDS.includes(kind) ? KINDS.indexOf(kind) : KINDS.indexOf('website')));
    sourceTexts = data.sources.map(([kind, name], k) => KIND_LABELS[sourceKinds[k]] + (name ? ': ' + name : ''));
    kindOf = new Uint8Array(n);
    for (let i = 0; i < n; i++) kindOf[i] = sourceKinds[R.source[i]];
    originSites = data.origins.map((o) => (o ? siteOf(o) : null));
  }
  const rowSite = (i) => originSites[R.origin[i]] ?? siteOf(R.referrer[i]);

  // The view, as the address's "#" part carries it.
  const state = ReportView.initial();
  const readHash = () => ReportView.read(location.hash.slice(1), state, { dayOfText, kinds: KINDS, types: data.types, rows: n });
  let hashWritten = '';
  function writeHash() {
    hashWritten = ReportView.write(state, dayText);
    if (location.hash.slice(1) !== hashWritten) history.replaceState(null, '', '#' + hashWritten);
  }

  // Everything that follows from the view: each row's clicks in the range,
  // the totals, the rows shown in their order.
  let clicksIn = new Float64Array(0);
  let shown = [];
  let shownSites = [];
  let catRows = [0, 0, 0];
  let rowsOf = CATS.map(() => new Float64Array(KINDS.length)); // [who][kind of source]
  const kindRows = (k, who) => CATS.reduce((sum, name, c) => sum + (who === 'all' || who === name ? rowsOf[c][k] : 0), 0);
  // What the search narrows: the rows (or sites) of the range, the filters
  // and the sort, in order. Typing in the search box filters these again
  // without counting or sorting anew.
  let baseKey = null;
  let baseRows = [];
  let baseSites = [];
  function computeBase() {
    const ranged = state.from !== null;
    const totals = [0, 0, 0];
    catRows = [0, 0, 0];
    for (let i = 0; i < n; i++) {
      let c = 0;
      if (!ranged) {
        c = R.clicks[i];
      } else {
        for (let k = dayStart(i); k < R.dayEnds[i]; k++) {
          if (R.day[k] >= state.from && R.day[k] <= state.to) c += R.dayClicks[k];
        }
      }
      clicksIn[i] = c;
      totals[cat[i]] += c;
    }
    CATS.forEach((name, k) => { $('total-' + name).textContent = number(totals[k]); });
    const wantCat = CATS.indexOf(state.cat);
    const wantKind = KINDS.indexOf(state.kind);
    const typed = state.types.size > 0;
    const rows = [];
    // Rows of the range and types by who clicked and kind of source: each
    // filter's counts are those the other leaves.
    rowsOf = CATS.map(() => new Float64Array(KINDS.length));
    for (let i = 0; i < n; i++) {
      if (clicksIn[i] <= 0) continue;
      if (typed && !state.types.has(data.types[R.type[i]])) continue;
      rowsOf[cat[i]][kindOf[i]]++;
      if (wantCat >= 0 && cat[i] !== wantCat) continue;
      if (wantKind >= 0 && kindOf[i] !== wantKind) continue;
      rows.push(i);
    }
    catRows = rowsOf.map((ofKind) => (wantKind >= 0 ? ofKind[wantKind] : ofKind.reduce((a, b) => a + b, 0)));
    if (state.view === 'referrers') {
      baseRows = sortRows(rows);
      return;
    }
    const bySite = new Map();
    for (const i of rows) {
      const name = rowSite(i);
      let s = bySite.get(name);
      if (!s) bySite.set(name, (s = { site: name, clicks: 0, rows: 0, first: null, last: null, firstRow: i, lastRow: i }));
      s.clicks += clicksIn[i];
      s.rows++;
      if (!Number.isNaN(R.first[i]) && (s.first === null || firstInstant(i) < s.first)) { s.first = firstInstant(i); s.firstRow = i; }
      if (!Number.isNaN(R.last[i]) && (s.last === null || lastInstant(i) > s.last)) { s.last = lastInstant(i); s.lastRow = i; }
    }
    baseSites = sortSites([...bySite.values()]);
  }
  function compute() {
    const key = [state.from, state.to, state.cat, state.kind, [...state.types].join(' '), state.view, state.sort, state.desc].join('|');
    if (key !== baseKey) {
      computeBase();
      baseKey = key;
    }
    const q = state.q.toLowerCase();
    if (state.view === 'referrers') {
      shown = q ? baseRows.filter(holding(q)) : baseRows;
      $('count').textContent = number(shown.length) + ' of ' + number(baseRows.length) + ' referrers';
    } else {
      shownSites = q ? baseSites.filter((s) => s.site.includes(q)) : baseSites;
      $('count').textContent = number(shownSites.length) + ' of ' + number(baseSites.length) + ' sites';
    }
    const ofCat = [catRows[0], catRows[1], catRows[2], catRows[0] + catRows[1] + catRows[2]];
    document.querySelectorAll('button.cat').forEach((b, k) => {
      b.querySelector('span').textContent = '(' + number(ofCat[k]) + ')';
      b.setAttribute('aria-pressed', String(b.dataset.cat === state.cat));
    });
    const all = KINDS.reduce((sum, _, k) => sum + kindRows(k, state.cat), 0);
    for (const option of $('source-kind').options) {
      const k = KINDS.indexOf(option.value);
      option.textContent = option.dataset.label + ' (' + number(k >= 0 ? kindRows(k, state.cat) : all) + ')';
    }
    $('source-kind').value = state.kind;
  }
  // The rows in the order of the view's sort, by their keys (a row without a time comes before all).
  const sortRows = (rows) => ReportOrder.rows(rows, state.sort, state.desc, {
    clicks: (i) => clicksIn[i],
    first: (i) => (Number.isNaN(R.first[i]) ? NO_TIME : firstInstant(i)),
    last: (i) => (Number.isNaN(R.last[i]) ? NO_TIME : lastInstant(i)),
    type: (i) => data.types[R.type[i]],
    source: sourceText,
    landing: (i) => data.pages[R.landing[i]],
    origins: lowerOrigins,
    origin: (i) => R.origin[i],
    lowerRest,
    lowerReferrer,
    referrer: referrerOf,
  });
  const sortSites = (sites) => ReportOrder.sites(sites, state.sort, state.desc);

  // The table: a header of sort buttons and a virtual list that holds only
  // the rows in view.
  const COLUMNS = {
    referrers: [['type', 'Type', ''], ['clicks', 'Clicks', 'num'], ['referrer', 'Referrer', ''], ['source', 'Source', ''], ['landing', 'Landing page', ''], ['first', 'First seen', 'mono'], ['last', 'Last seen', 'mono']],
    sites: [['site', 'Site', ''], ['clicks', 'Clicks', 'num'], ['rows', 'Referrers', 'num'], ['first', 'First seen', 'mono'], ['last', 'Last seen', 'mono']],
  };
  const viewport = $('viewport');
  const spacer = $('spacer');
  let active = 0; // the row the keyboard is on, by position in the list
  function renderHead() {
    const head = $('head');
    head.replaceChildren();
    $('table').className = state.view === 'sites' ? 'sites' : '';
    for (const [key, label, cls] of COLUMNS[state.view]) {
      const b = el('button', cls, label);
      b.type = 'button';
      b.dataset.sort = key;
      b.setAttribute('role', 'columnheader');
      if (state.sort === key) b.setAttribute('aria-sort', state.desc ? 'descending' : 'ascending');
      b.addEventListener('click', () => {
        if (state.sort === key) state.desc = !state.desc;
        else { state.sort = key; state.desc = key === 'clicks' || key === 'rows' || key === 'first' || key === 'last'; }
        update();
      });
      head.append(b);
    }
  }
  const listLength = () => (state.view === 'sites' ? shownSites.length : shown.length);
  function renderRows() {
    const total = listLength();
    spacer.style.height = total * ROW_HEIGHT + 'px';
    for (const old of viewport.querySelectorAll('.row, .empty')) old.remove();
    if (!total) {
      viewport.append(el('div', 'empty', 'No rows for this view.'));
      return;
    }
    const top = Math.max(0, Math.floor(viewport.scrollTop / ROW_HEIGHT) - 4);
    const end = Math.min(total, top + Math.ceil((viewport.clientHeight || 600) / ROW_HEIGHT) + 8);
    for (let pos = top; pos < end; pos++) {
      const row = el('div', 'row' + (pos === active ? ' active' : ''));
      row.setAttribute('role', 'row');
      row.dataset.pos = String(pos);
      row.style.transform = 'translateY(' + pos * ROW_HEIGHT + 'px)';
      if (state.view === 'sites') {
        const s = shownSites[pos];
        row.append(el('div', 'cell', s.site), el('div', 'cell num', number(s.clicks)), el('div', 'cell num', number(s.rows)),
          el('div', 'cell mono', timeText(R.first[s.firstRow], R.firstOffset[s.firstRow])), el('div', 'cell mono', timeText(R.last[s.lastRow], R.lastOffset[s.lastRow])));
      } else {
        const i = shown[pos];
        row.dataset.row = String(i);
        const referrer = el('div', 'cell');
        const text = referrerOf(i);
        if (isWebAddress(text)) {
          const a = el('a', '', text);
          a.setAttribute('href', text);
          a.setAttribute('rel', 'noreferrer noopener');
          a.setAttribute('target', '_blank');
          referrer.append(a);
        } else {
          referrer.textContent = text;
        }
        referrer.title = text;
        // The kind, muted, before the name: "Search Google".
        const source = el('div', 'cell');
        source.append(el('span', 'kind', KIND_LABELS[sourceKinds[R.source[i]]]), data.sources[R.source[i]][1]);
        source.title = sourceText(i);
        const landing = el('div', 'cell', data.pages[R.landing[i]]);
        landing.title = landing.textContent;
        row.append(el('div', 'cell mono', data.types[R.type[i]]), el('div', 'cell num', number(clicksIn[i])), referrer, source, landing,
          el('div', 'cell mono', timeText(R.first[i], R.firstOffset[i])), el('div', 'cell mono', timeText(R.last[i], R.lastOffset[i])));
      }
      viewport.append(row);
    }
  }
  viewport.addEventListener('scroll', () => requestAnimationFrame(renderRows));
  viewport.addEventListener('click', (event) => {
    if (event.target.closest('a')) return;
    const row = event.target.closest('.row');
    if (!row) return;
    active = Number(row.dataset.pos);
    choose();
  });
  // Opens a referrer's details, or shows a site's referrers.
  function choose() {
    if (state.view === 'sites') {
      const s = shownSites[active];
      if (!s) return;
      state.view = 'referrers';
      state.q = s.site;
      state.sort = 'clicks';
      state.desc = true;
      active = 0;
    } else if (shown[active] !== undefined) {
      state.open = shown[active];
    }
    update();
  }
  viewport.addEventListener('keydown', (event) => {
    const total = listLength();
    const page = Math.max(1, Math.floor(viewport.clientHeight / ROW_HEIGHT) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, Home: -Infinity, End: Infinity };
    if (event.key in moves) {
      active = Math.max(0, Math.min(total - 1, active + moves[event.key]));
      const y = active * ROW_HEIGHT;
      if (y < viewport.scrollTop) viewport.scrollTop = y;
      else if (y + ROW_HEIGHT > viewport.scrollTop + viewport.clientHeight) viewport.scrollTop = y + ROW_HEIGHT - viewport.clientHeight;
      renderRows();
      event.preventDefault();
    } else if (event.key === 'Enter') {
      choose();
      event.preventDefault();
    }
  });

  // A row's details: its facts, its landing pages, its clicks per day.
  const details = ReportDetails({ $, el, number });
  function renderDetails() {
    const i = state.open;
    if (i === null) {
      details.show(null);
      return;
    }
    ReportData.readLandings(R, n);
    const landings = [];
    for (let k = i ? R.landingEnds[i - 1] : 0; k < R.landingEnds[i]; k++) landings.push([data.pages[R.landingPage[k]], R.landingClicks[k]]);
    const dayClicks = [];
    for (let k = dayStart(i); k < R.dayEnds[i]; k++) dayClicks.push([dayText(R.day[k]), R.dayClicks[k]]);
    const facts = [
      ['Who', ['Person', 'Crawler', 'Spam'][cat[i]]],
      ['Type', data.types[R.type[i]] || '—'],
      ['Clicks', number(R.clicks[i]) + (state.from !== null ? ' (' + number(clicksIn[i]) + ' in the range)' : '')],
      ['First seen', timeText(R.first[i], R.firstOffset[i])],
      ['Last seen', timeText(R.last[i], R.lastOffset[i])],
      ['Site', rowSite(i)],
      ['Source', sourceText(i)],
    ];
    details.show({ referrer: referrerOf(i), facts, landings, days: dayClicks });
  }
  $('details-close').addEventListener('click', () => { state.open = null; update(); });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && state.open !== null) { state.open = null; update(); }
  });

  // The chart of clicks per day, and the date range chosen on it.
  const days = ReportDays({ $, state, update });

  // The controls.
  const typeBox = $('types');
  const makeTypeButtons = () => data.types.forEach((t) => {
    const b = el('button', '', t || '—');
    b.type = 'button';
    b.dataset.type = t;
    b.title = t ? 'Only rows typed ' + t : 'Only rows without a type';
    b.addEventListener('click', () => {
      if (state.types.has(t)) state.types.delete(t);
      else state.types.add(t);
      update();
    });
    typeBox.append(b);
  });
  document.querySelectorAll('button.cat').forEach((b) => b.addEventListener('click', () => { state.cat = b.dataset.cat; active = 0; update(); }));
  $('source-kind').addEventListener('change', () => {
    state.kind = $('source-kind').value;
    // A kind that who clicked hides (crawlers among people's rows) shows with all who clicked.
    const k = KINDS.indexOf(state.kind);
    if (k >= 0 && !kindRows(k, state.cat) && kindRows(k, 'all')) state.cat = 'all';
    active = 0;
    update();
  });
  document.querySelectorAll('button.view').forEach((b) => b.addEventListener('click', () => {
    if (state.view === b.dataset.view) return;
    state.view = b.dataset.view;
    state.sort = 'clicks';
    state.desc = true;
    active = 0;
    update();
  }));
  $('search').addEventListener('input', () => { state.q = $('search').value; active = 0; viewport.scrollTop = 0; update(); });
  $('theme').addEventListener('click', () => {
    state.theme = { auto: 'dark', dark: 'light', light: 'auto' }[state.theme];
    update();
  });

  // The print layout: the chart and the first rows of the view as a plain table.
  const PRINT_ROWS = 500;
  window.addEventListener('beforeprint', () => {
    const table = $('print');
    table.replaceChildren();
    const who = { people: "People's rows", crawlers: "Crawlers' rows", spam: 'Spam rows', all: 'All rows' }[state.cat];
    const range = state.from !== null ? dayText(state.from) + ' to ' + dayText(state.to) : 'all days';
    const kind = state.kind !== 'all' ? ', ' + $('source-kind').selectedOptions[0].dataset.label.toLowerCase() : '';
    const typed = state.types.size ? ', typed ' + [...state.types].map((t) => t || '—').join(' ') : '';
    $('print-caption').textContent = who + kind + typed + ', ' + range + (state.q ? ', matching "' + state.q + '"' : '') + ': ' + $('count').textContent;
    const head = el('tr');
    for (const [, label] of COLUMNS[state.view]) head.append(el('th', '', label));
    table.append(head);
    const count = Math.min(PRINT_ROWS, listLength());
    for (let pos = 0; pos < count; pos++) {
      const tr = el('tr');
      if (state.view === 'sites') {
        const s = shownSites[pos];
        tr.append(el('td', '', s.site), el('td', '', number(s.clicks)), el('td', '', number(s.rows)), el('td', '', timeText(R.first[s.firstRow], R.firstOffset[s.firstRow])), el('td', '', timeText(R.last[s.lastRow], R.lastOffset[s.lastRow])));
      } else {
        const i = shown[pos];
        tr.append(el('td', '', data.types[R.type[i]]), el('td', '', number(clicksIn[i])), el('td', '', referrerOf(i)), el('td', '', sourceText(i)), el('td', '', data.pages[R.landing[i]]), el('td', '', timeText(R.first[i], R.firstOffset[i])), el('td', '', timeText(R.last[i], R.lastOffset[i])));
      }
      table.append(tr);
    }
    if (listLength() > count) {
      const tr = el('tr');
      tr.append(el('td', '', '… and ' + number(listLength() - count) + ' more rows'));
      table.append(tr);
    }
  });

  function update() {
    if (state.theme === 'auto') document.documentElement.removeAttribute('data-theme');
    else document.documentElement.setAttribute('data-theme', state.theme);
    $('theme').textContent = 'Theme: ' + state.theme;
    if ($('search').value !== state.q) $('search').value = state.q;
    days.showRange();
    typeBox.querySelectorAll('button').forEach((b) => b.setAttribute('aria-pressed', String(state.types.has(b.dataset.type))));
    document.querySelectorAll('button.view').forEach((b) => b.setAttribute('aria-pressed', String(b.dataset.view === state.view)));
    $('search').placeholder = state.view === 'sites' ? 'Search sites' : 'Search referrers';
    compute();
    active = Math.min(active, Math.max(0, listLength() - 1));
    renderHead();
    renderRows();
    renderDetails();
    days.draw();
    writeHash();
  }

  // Takes a data set to show: the page's own at first, a live page's anew
  // with each update; what the view is (search, sort, filters, date range,
  // the open row, the scroll) stays.
  function load(next) {
    // The date range is kept as days, counted from the data's first day: from the new one's now.
    if (data && state.from !== null) {
      state.from += data.firstDay - next.firstDay;
      state.to += data.firstDay - next.firstDay;
    }
    data = next;
    ({ R, n } = ReportData.rowsOf(data));
    ({ dayText, dayOfText, timeText } = ReportData.textsOf(data));
    derive();
    days.load({ R, n, cat, dayText, dayOfText, number });
    clicksIn = new Float64Array(n);
    baseKey = null;
    if (state.open !== null && state.open >= n) state.open = null;
    const types = [...typeBox.querySelectorAll('button')].map((b) => b.dataset.type);
    if (types.join('\n') !== data.types.join('\n')) {
      typeBox.replaceChildren();
      makeTypeButtons();
    }
    $('domain').textContent = data.domain || '(no own domain set)';
    $('period').textContent = data.period[0] ? data.period[0] + ' to ' + data.period[1] : 'No times in the log';
    $('files').textContent = data.files.length === 1 ? data.files[0] : data.files.length + ' files';
    $('files').title = data.files.join('\n');
    $('status').textContent = data.status;
    $('unreadable').hidden = !data.unreadable.length;
    $('unreadable').textContent = 'Not read to the end: ' + data.unreadable.map(([path, why]) => path + ' (' + why + ')').join('; ');
  }
  load(JSON.parse(dataElement.textContent));
  dataElement.textContent = ''; // the text is read: its memory can go
  window.addEventListener('hashchange', () => {
    if (location.hash.slice(1) === hashWritten) return;
    days.forgetTyping();
    readHash();
    update();
  });
  window.addEventListener('resize', () => { days.draw(); renderRows(); });
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => days.draw());
  readHash();
  update();
  document.body.dataset.ready = 'true';
  // A live page (the served report) takes its updates through this.
  if (typeof BacktrailLive === 'function') BacktrailLive((next) => { load(next); update(); });
})();

// The report's view (range, search, filters, sort, open row, theme) and the
// address's "#" part that carries it, so that an address shows the same view.
'use strict';
// eslint-disable-next-line no-unused-vars
const ReportView = (() => {
  const SORTS = ['type', 'clicks', 'referrer', 'source', 'landing', 'first', 'last', 'site', 'rows'];
  // The range is days (from and to, both or neither), open a row's number.
  const initial = () => ({ from: null, to: null, q: '', cat: 'people', kind: 'all', types: new Set(), view: 'referrers', sort: 'clicks', desc: true, open: null, theme: 'auto' });
  // Sets the view from the "#" part; what it lacks or holds wrongly is as at
  // first. `known` gives the data's dayOfText, kinds of source, types and number of rows.
  function read(hash, state, known) {
    const p = new URLSearchParams(hash);
    const range = (p.get('range') || '').split('..');
    state.from = range.length === 2 ? known.dayOfText(range[0]) : null;
    state.to = range.length === 2 ? known.dayOfText(range[1]) : null;
    if (state.from === null || state.to === null || state.from > state.to) state.from = state.to = null;
    state.q = p.get('q') || '';
    state.cat = ['people', 'crawlers', 'spam', 'all'].includes(p.get('who')) ? p.get('who') : 'people';
    state.kind = known.kinds.includes(p.get('source')) ? p.get('source') : 'all';
    state.types = new Set((p.get('types') || '').split(',').filter((t) => t && known.types.includes(t === '-' ? '' : t)));
    state.view = p.get('view') === 'sites' ? 'sites' : 'referrers';
    const sort = (p.get('sort') || '').split('.');
    state.sort = SORTS.includes(sort[0]) ? sort[0] : 'clicks';
    state.desc = sort[1] !== 'asc';
    const open = parseInt(p.get('open'), 10);
    state.open = open >= 0 && open < known.rows ? open : null;
    state.theme = ['light', 'dark'].includes(p.get('theme')) ? p.get('theme') : 'auto';
  }
  // The "#" part of the view: what differs from the first view.
  function write(state, dayText) {
    const p = new URLSearchParams();
    if (state.from !== null) p.set('range', dayText(state.from) + '..' + dayText(state.to));
    if (state.q) p.set('q', state.q);
    if (state.cat !== 'people') p.set('who', state.cat);
    if (state.kind !== 'all') p.set('source', state.kind);
    if (state.types.size) p.set('types', [...state.types].map((t) => t || '-').join(','));
    if (state.view !== 'referrers') p.set('view', state.view);
    if (state.sort !== 'clicks' || !state.desc) p.set('sort', state.sort + '.' + (state.desc ? 'desc' : 'asc'));
    if (state.open !== null) p.set('open', String(state.open));
    if (state.theme !== 'auto') p.set('theme', state.theme);
    return p.toString();
  }

  return { initial, read, write };
})();

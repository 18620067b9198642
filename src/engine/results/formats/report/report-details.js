// The report's pane of one row's details: its facts, its landing pages, and
// its clicks per day, each day with a bar. Focus goes to the pane's Close
// button when it opens and back where it was when it closes.
'use strict';
// eslint-disable-next-line no-unused-vars
function ReportDetails({ $, el, number }) {
  const box = $('details');
  let returnFocus = null;
  // Shows a row ({ referrer, facts: [[label, text]], landings: [[page, clicks]],
  // days: [[day, clicks]] }), or closes the pane for null.
  function show(row) {
    if (row === null) {
      if (!box.hidden) {
        box.hidden = true;
        if (returnFocus) returnFocus.focus();
      }
      return;
    }
    const wasHidden = box.hidden;
    box.hidden = false;
    $('details-referrer').textContent = row.referrer;
    const facts = $('details-facts');
    facts.replaceChildren();
    for (const [label, value] of row.facts) facts.append(el('dt', '', label), el('dd', '', value));
    const landings = $('details-landings').tBodies[0];
    landings.replaceChildren();
    for (const [page, clicks] of row.landings) {
      const tr = el('tr');
      tr.append(el('td', '', page), el('td', 'num', number(clicks)));
      landings.append(tr);
    }
    const days = $('details-days').tBodies[0];
    days.replaceChildren();
    const most = row.days.reduce((m, [, clicks]) => Math.max(m, clicks), 1);
    for (const [day, clicks] of row.days) {
      const tr = el('tr');
      const bar = el('span', 'bar');
      bar.style.width = Math.max(2, Math.round((100 * clicks) / most)) + 'px';
      const barCell = el('td');
      barCell.append(bar);
      tr.append(el('td', 'mono', day), el('td', 'num', number(clicks)), barCell);
      days.append(tr);
    }
    if (wasHidden) {
      returnFocus = document.activeElement;
      $('details-close').focus();
    }
  }
  return { show };
}

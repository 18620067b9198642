// The report's days: the chart of clicks per day, people, crawlers and spam
// stacked, and the date range chosen on it, by keyboard or in the date
// fields. The page hands it its element lookup `$`, the view's `state` (its
// range: state.from and state.to, days or null) and `update()`, which shows
// the view anew; load() hands it each data set's rows.
'use strict';
// eslint-disable-next-line no-unused-vars
function ReportDays({ $, state, update }) {
  // The rows (R, n, each one's category cat: 0 people, 1 crawlers, 2 spam)
  // and their texts (dayText, dayOfText, number), as load() last gave them.
  let rows = null;
  // Days count from the day of the earliest first seen; a line written with
  // another offset from UTC may fall on a day before it. The chart's column
  // of a day is day - firstChartDay.
  let firstChartDay = 0;
  let lastDay = -1;
  let dayCount = 0;
  // The clicks per day, stacked: [people, people and crawlers, all].
  let stacked = [];
  function load(next) {
    rows = next;
    const { R, n, cat } = rows;
    firstChartDay = 0;
    lastDay = -1;
    for (let k = 0; k < R.day.length; k++) {
      if (R.day[k] > lastDay) lastDay = R.day[k];
      if (R.day[k] < firstChartDay) firstChartDay = R.day[k];
    }
    dayCount = lastDay < firstChartDay ? 0 : lastDay - firstChartDay + 1;
    const perDay = [0, 1, 2].map(() => new Float64Array(Math.max(dayCount, 0)));
    for (let i = 0; i < n; i++) {
      for (let k = i ? R.dayEnds[i - 1] : 0; k < R.dayEnds[i]; k++) perDay[cat[i]][R.day[k] - firstChartDay] += R.dayClicks[k];
    }
    stacked = [0, 1, 2].map((top) => Float64Array.from({ length: Math.max(dayCount, 0) }, (_, d) => {
      let sum = 0;
      for (let c = 0; c <= top; c++) sum += perDay[c][d];
      return sum;
    }));
    chartLook = '';
  }
  // Drawn by uPlot: three bar series over the days, each the sum of the kinds
  // below it and drawn first, so that the smaller sums paint over it. A drag
  // across the plot chooses the days (uPlot's selection); the chosen days
  // stay marked by the selection box.
  const chartBox = $('chart');
  let chart = null;
  let chartLook = '';
  function markChosenDays() {
    if (!chart) return;
    if (state.from === null) {
      chart.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
      return;
    }
    const left = chart.valToPos(state.from - firstChartDay - 0.5, 'x');
    const right = chart.valToPos(state.to - firstChartDay + 0.5, 'x');
    chart.setSelect({ left, top: 0, width: right - left, height: chart.over.clientHeight }, false);
  }
  function draw() {
    const css = getComputedStyle(document.documentElement);
    const color = (name) => css.getPropertyValue(name).trim();
    const width = Math.max(200, chartBox.clientWidth);
    const look = [width, color('--people'), color('--crawlers'), color('--spam'), color('--muted'), color('--line')].join();
    if (dayCount <= 0) {
      if (chart) chart.destroy();
      chart = null;
      chartBox.textContent = 'No line of these rows has a time.';
      return;
    }
    if (chart && look === chartLook) {
      markChosenDays();
      return;
    }
    if (chart) chart.destroy();
    else chartBox.textContent = '';
    chartLook = look;
    const { dayText, number } = rows;
    const bars = uPlot.paths.bars({ size: [0.9, 64], gap: 1 });
    const series = (name, kind) => ({ label: name, fill: color('--' + kind), stroke: color('--' + kind), width: 0, paths: bars, points: { show: false } });
    const axis = { stroke: color('--muted'), grid: { stroke: color('--line'), width: 1 }, ticks: { stroke: color('--line'), width: 1 }, font: '11px system-ui, sans-serif' };
    chart = new uPlot({
      width,
      height: 160,
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: false }, points: { show: false } },
      select: { show: true },
      scales: { x: { time: false, range: [-0.5, dayCount - 0.5] } },
      axes: [
        Object.assign({}, axis, { values: (u, values) => values.map((v) => (Number.isInteger(v) ? dayText(v + firstChartDay) : '')), space: 90 }),
        Object.assign({}, axis, { size: 48, values: (u, values) => values.map((v) => number(v)) }),
      ],
      series: [{}, series('All', 'spam'), series('People and crawlers', 'crawlers'), series('People', 'people')],
      hooks: {
        setSelect: [(u) => {
          if (u.select.width <= 0) return;
          const from = Math.round(u.posToVal(u.select.left, 'x'));
          const to = Math.round(u.posToVal(u.select.left + u.select.width, 'x'));
          state.from = firstChartDay + Math.max(0, Math.min(dayCount - 1, Math.min(from, to)));
          state.to = firstChartDay + Math.max(0, Math.min(dayCount - 1, Math.max(from, to)));
          update();
        }],
      },
    }, [Float64Array.from({ length: dayCount }, (_, d) => d), stacked[2], stacked[1], stacked[0]], chartBox);
    markChosenDays();
  }
  // By keyboard: arrows move a one-day range, Shift+arrows widen it, Escape clears it.
  chartBox.addEventListener('keydown', (event) => {
    if (dayCount <= 0) return;
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      const by = event.key === 'ArrowLeft' ? -1 : 1;
      if (state.from === null) state.from = state.to = by < 0 ? lastDay : firstChartDay;
      else if (event.shiftKey) state.to = Math.max(state.from, Math.min(lastDay, state.to + by));
      else { state.from = Math.max(firstChartDay, Math.min(lastDay, state.from + by)); state.to = state.from; }
      update();
      event.preventDefault();
    } else if (event.key === 'Escape' && state.from !== null) {
      state.from = state.to = null;
      update();
      event.stopPropagation();
    }
  });
  $('all-days').addEventListener('click', () => { state.from = state.to = null; update(); });
  // Typed dates: a field's date counts once the typing rests, on Enter or
  // on leaving the field; the other end stays as it is, an empty end stands
  // for the first or last day of the logs, and a From after To swaps them.
  // The page leaves the text of the field being typed in alone (a year is
  // typed a digit at a time, each a date of its own) until it counts.
  let typing = null;
  let typedIn = null; // the field typed in since its date last counted
  function applyTyped() {
    clearTimeout(typing);
    const boxes = [$('from'), $('to')];
    if (!typedIn || boxes.some((box) => box.validity.badInput)) return; // nothing typed, or a date half typed
    typedIn = null;
    const [fromText, toText] = boxes.map((box) => box.value);
    if (!fromText && !toText) {
      if (state.from !== null) { state.from = state.to = null; update(); }
      return;
    }
    let from = fromText ? rows.dayOfText(fromText) : firstChartDay;
    let to = toText ? rows.dayOfText(toText) : lastDay;
    if (from === null || to === null) return;
    if (from > to) [from, to] = [to, from];
    if (from === state.from && to === state.to) return;
    state.from = from;
    state.to = to;
    update();
  }
  for (const id of ['from', 'to']) {
    const box = $(id);
    const later = () => { typedIn = box; clearTimeout(typing); typing = setTimeout(applyTyped, 700); };
    box.addEventListener('input', later);
    box.addEventListener('change', later);
    // (A field emptied a part at a time says nothing when its last part goes.)
    box.addEventListener('keyup', (event) => { if (event.key === 'Backspace' || event.key === 'Delete') later(); });
    box.addEventListener('blur', applyTyped);
    box.addEventListener('keydown', (event) => { if (event.key === 'Enter') applyTyped(); });
  }
  // The date fields show the range, but for the one being typed in.
  function showRange() {
    for (const [id, day] of [['from', state.from], ['to', state.to]]) {
      // (Setting a field's value, even to the same date, ends the typing in it.)
      const text = day !== null ? rows.dayText(day) : '';
      if (typedIn !== $(id) && $(id).value !== text) $(id).value = text;
    }
  }
  // What was typed and has not counted yet no longer counts (the address changed the view).
  function forgetTyping() {
    clearTimeout(typing);
    typedIn = null;
  }
  return { load, draw, showRange, forgetTyping };
}

// The interactive report of a korva run: the psi scan with its events, the
// psi-lambda map, the event table and the run's figures, all drawn from the
// results document embedded in the page (#korva-results) with uPlot.
(function () {
  "use strict";
  const started = performance.now();
  const R = JSON.parse(document.getElementById("korva-results").textContent);

  // ---------------------------------------------------------------------
  // Numbers as text.

  // The shortest text of a single-precision value as the program writes it
  // (C++ std::to_chars): the document holds the float's shortest digits, so
  // JavaScript's shortest form of the double has the same digits; of the
  // fixed and the scientific form the shorter is taken, fixed on a tie, and
  // the exponent has at least two digits.
  function floatText(v) {
    if (v === null || v === undefined) return "nan";
    if (Number.isNaN(v)) return "nan";
    if (!Number.isFinite(v)) return v > 0 ? "inf" : "-inf";
    if (v === 0) return Object.is(v, -0) ? "-0" : "0";
    const m = /^(-?)(\d)(?:\.(\d+))?e([+-])(\d+)$/.exec(v.toExponential());
    const sign = m[1], digits = m[2] + (m[3] || ""), exp = Number(m[4] + m[5]);
    const rest = digits.slice(1);
    const sci = m[2] + (rest ? "." + rest : "") + "e" + m[4] + m[5].padStart(2, "0");
    let fixed;
    if (exp >= 0) {
      fixed = digits.length <= exp + 1
        ? digits + "0".repeat(exp + 1 - digits.length)
        : digits.slice(0, exp + 1) + "." + digits.slice(exp + 1);
    } else {
      fixed = "0." + "0".repeat(-exp - 1) + digits;
    }
    return sign + (fixed.length <= sci.length ? fixed : sci);
  }

  const { fmt, fixed, hkl, esc, facts, width, download, sortingHeads } = window.korvaPage;

  // ---------------------------------------------------------------------
  // The events of every pass, with their pass, its wavelength and a number.

  const events = [];
  R.passes.forEach((pass, p) => {
    pass.events.forEach((e, i) => {
      events.push(Object.assign({}, e, {
        id: events.length, pass: p + 1, index: i, lambda: pass.lambda,
        strength: Math.max(e.ikorva, e.iaufhe),
      }));
    });
  });

  // Colour by pass and side; the side also by the marker's shape.
  const COLOURS = { "1 i-o": "#1f5fbf", "1 o-i": "#3fb0d8", "2 i-o": "#c0392b", "2 o-i": "#f0932b" };
  const colour = (e) => COLOURS[e.pass + " " + e.side] || "#666";
  const SHAPES = { "i-o": "\u25B2", "o-i": "\u25BC" };

  const deck = R.deck;
  // Structure factors in electrons, for neutrons in fm (scattering lengths).
  const F_UNIT = deck.radiation.kind === "neutrons" ? "fm" : "e";
  const psiStart = deck.psi_start, psiEnd = deck.psi_end;
  const profile = R.profile;
  const measured = profile && Array.isArray(profile.measured);

  // ---------------------------------------------------------------------
  // The page's frame.

  const $ = (id) => document.getElementById(id);
  $("title").textContent = deck.title;
  const h = deck.primary.hkl;
  $("subtitle").textContent = "Primary " + hkl(h) + ", " + deck.radiation.line.trim() +
    " (" + deck.radiation.kind + "), psi " + psiStart + " to " + psiEnd + " degrees; " +
    events.length + " listed events in " + R.passes.length + " pass" +
    (R.passes.length === 1 ? "" : "es") + "; korva " + R.version +
    (R.crystal.primary.provisional ? "; provisional: |F| of the primary > 2 " + F_UNIT : "");

  const key = $("key");
  const keyItems = [];
  R.passes.forEach((pass, p) => {
    for (const side of ["i-o", "o-i"]) {
      keyItems.push('<span style="--c:' + COLOURS[(p + 1) + " " + side] + '">pass ' + (p + 1) +
        " (\u03BB " + fmt(pass.lambda, 7) + " \u00C5), " + side + "</span>");
    }
  });
  keyItems.push('<span class="side" data-shape="\u25B2">i-o</span>');
  keyItems.push('<span class="side" data-shape="\u25BC">o-i</span>');
  key.innerHTML = keyItems.join("");

  // ---------------------------------------------------------------------
  // The psi scan.

  const xs = profile ? profile.psi : [psiStart, psiEnd];
  const calc = profile ? profile.calculated : [null, null];
  const meas = measured ? profile.measured : null;
  // On a logarithmic axis values of 0 and below are not drawn.
  const positive = (a) => a.map((v) => (v !== null && v > 0 ? v : null));
  let logScale = false;

  // The calculated rate at psi, from the grid: where an event's marker sits.
  const step = xs.length > 1 ? (xs[xs.length - 1] - xs[0]) / (xs.length - 1) : 1;
  function rateAt(psi) {
    let i = Math.round((psi - xs[0]) / step);
    i = Math.max(0, Math.min(xs.length - 1, i));
    return calc[i];
  }

  let selected = null;   // the id of the selected event
  let markers = [];      // the drawn markers: {e, x, y} in CSS pixels of the plot area

  // Draws the events on the scan: a triangle at the calculated rate of its
  // psi, the selected one ringed, and the strongest in view labelled with
  // their secondary indices where a label has room.
  function drawEvents(u) {
    const ctx = u.ctx, dpr = devicePixelRatio || 1;
    const left = u.bbox.left, top = u.bbox.top, w = u.bbox.width, hgt = u.bbox.height;
    const lo = u.scales.x.min, hi = u.scales.x.max;
    markers = [];
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, w, hgt);
    ctx.clip();
    const size = 5 * dpr;
    for (const e of events) {
      if (e.psi < lo || e.psi > hi) continue;
      const x = u.valToPos(e.psi, "x", true);
      let v = rateAt(e.psi);
      if (logScale && !(v > 0)) v = u.scales.y.min;
      let y = u.valToPos(v === null ? 0 : v, "y", true) - 2 * dpr;
      y = Math.max(top + size * 2, Math.min(top + hgt, y));
      ctx.fillStyle = colour(e);
      ctx.beginPath();
      if (e.side === "o-i") {
        ctx.moveTo(x - size, y - 2 * size); ctx.lineTo(x + size, y - 2 * size); ctx.lineTo(x, y);
      } else {
        ctx.moveTo(x - size, y); ctx.lineTo(x + size, y); ctx.lineTo(x, y - 2 * size);
      }
      ctx.closePath();
      ctx.fill();
      markers.push({ e: e, x: x / dpr - u.bbox.left / dpr, y: (y - size) / dpr - u.bbox.top / dpr, cx: x, cy: y });
    }
    // Labels: the strongest first, each where it overlaps no other.
    ctx.font = 11 * dpr + "px system-ui, sans-serif";
    ctx.fillStyle = "#222";
    ctx.textAlign = "center";
    const boxes = [];
    const strongest = markers.slice().sort((a, b) => b.e.strength - a.e.strength || a.e.id - b.e.id);
    let labelled = 0;
    for (const m of strongest) {
      if (labelled >= 40) break;
      const text = hkl(m.e.hs);
      const tw = ctx.measureText(text).width + 4 * dpr, th = 13 * dpr;
      for (let lift = 0; lift < 4; lift++) {
        const b = { x0: m.cx - tw / 2, x1: m.cx + tw / 2, y1: m.cy - 2 * size - 2 * dpr - lift * th };
        b.y0 = b.y1 - th;
        if (b.y0 < top || b.x0 < left || b.x1 > left + w) break;
        const free = boxes.every((o) => b.x1 <= o.x0 || b.x0 >= o.x1 || b.y1 <= o.y0 || b.y0 >= o.y1) &&
          markers.every((o) => o === m || Math.abs(o.cx - m.cx) > tw / 2 + size ||
            o.cy < b.y0 || o.cy - 2 * size > b.y1);
        if (free) {
          boxes.push(b);
          ctx.fillText(text, m.cx, b.y1 - 3 * dpr);
          labelled++;
          break;
        }
      }
    }
    // The selected event.
    const s = markers.find((m) => m.e.id === selected);
    if (s) {
      ctx.strokeStyle = "#000";
      ctx.lineWidth = 2 * dpr;
      ctx.beginPath();
      ctx.arc(s.cx, s.cy - size, size * 2.2, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.restore();
  }

  // Passes a zoom in psi on to the other plot. A plot applies a range after
  // the call that gave it and then passes it back; the plot that has that
  // range already takes it no further (setting it again would refit an
  // intensity axis the box zoom has just set).
  function passRange(other) {
    return (u, key) => {
      const o = other();
      if (key !== "x" || !o) return;
      const lo = u.scales.x.min, hi = u.scales.x.max;
      if (o.scales.x.min !== lo || o.scales.x.max !== hi) o.setScale("x", { min: lo, max: hi });
    };
  }

  // The factor of a wheel step on a range: in towards the pointer, or out.
  const wheelFactor = (ev) => (ev.deltaY < 0 ? 0.8 : 1.25);

  // Wheel zoom about the pointer over a plot, in psi (the intensity axis of
  // the scan follows the data in view).
  function wheelZoom(u) {
    u.over.addEventListener("wheel", (ev) => {
      ev.preventDefault();
      const lo = u.scales.x.min, hi = u.scales.x.max;
      const at = u.posToVal(ev.offsetX, "x");
      const f = wheelFactor(ev);
      let a = at - (at - lo) * f, b = at + (hi - at) * f;
      if (b - a >= psiEnd - psiStart) { a = psiStart; b = psiEnd; }
      a = Math.max(psiStart, a); b = Math.min(psiEnd, b);
      u.setScale("x", { min: a, max: b });
    }, { passive: false });
  }

  // Wheel zoom about the pointer over the numbers of the scan's intensity
  // axis, in intensity (on the logarithmic axis by factors).
  function intensityWheel(u) {
    const axis = u.root.querySelectorAll(".u-axis")[1];  // after the psi axis
    axis.addEventListener("wheel", (ev) => {
      ev.preventDefault();
      const to = logScale ? Math.log10 : (v) => v;
      const from = logScale ? (v) => Math.pow(10, v) : (v) => v;
      const lo = to(u.scales.y.min), hi = to(u.scales.y.max);
      const at = to(u.posToVal(ev.clientY - u.over.getBoundingClientRect().top, "y"));
      const f = wheelFactor(ev);
      u.setScale("y", { min: from(at - (at - lo) * f), max: from(at + (hi - at) * f) });
    }, { passive: false });
  }

  // Zooms the scan to the box a drag selected: in psi alone for a box of the
  // plot's height (the intensity axis then follows the rates in view), in
  // intensity alone for one of its width, else in both. Both ranges are read
  // off the axes before either is set.
  function boxZoom(u) {
    const sel = u.select, whole = u.over.getBoundingClientRect();
    if (!(sel.width > 0 && sel.height > 0)) return;
    const psi = sel.width < whole.width - 0.5 ? [u.posToVal(sel.left, "x"), u.posToVal(sel.left + sel.width, "x")] : null;
    const rate = sel.height < whole.height - 0.5 ? [u.posToVal(sel.top + sel.height, "y"), u.posToVal(sel.top, "y")] : null;
    u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
    u.batch(() => {
      if (psi) u.setScale("x", { min: psi[0], max: psi[1] });
      if (rate) u.setScale("y", { min: rate[0], max: rate[1] });
    });
  }

  // The linear intensity axis fitted to the rates in view, calculated and
  // measured: from their least to their greatest with a margin, more above
  // where the events' labels go, and not below 0 for rates that are not
  // negative. A box zoom or the wheel over the axis sets it instead, until
  // the next zoom in psi alone.
  const BELOW = 0.05, ABOVE = 0.08;
  function intensityRange(u, lo, hi) {
    if (lo === null || hi === null) return [0, 1];
    let span = hi - lo;
    if (!(span > 0)) span = Math.abs(hi) * 0.01 || 1;
    const a = lo - span * BELOW;
    return [lo >= 0 ? Math.max(0, a) : a, hi + span * ABOVE];
  }

  let redrawn = null;  // called after the next draw of the scan (timings)
  let scan = null, lambdaPlot = null;

  // The psi axis as asked for: the grid's ends at first and after a
  // double-click, a zoom's ends otherwise.
  const psiScale = { time: false, range: (u, a, b) => [a, b] };
  const BOX_MIN = 24;  // CSS pixels

  function scanOptions() {
    const series = [{ label: "psi (deg)", value: (u, v) => (v === null ? "" : v.toFixed(3)) },
      { label: "calculated (cps)", stroke: "#1f5fbf", width: 1, points: { show: false },
        value: (u, v) => (v === null ? "" : fmt(v, 5)) }];
    if (meas) {
      // The measured points joined across the grid points between them that
      // were not measured, as the diagram draws them: a scan measured at
      // every second grid point is a line, not isolated points.
      series.push({ label: "measured (cps)", stroke: "#c0392b", width: 1, points: { show: false },
        spanGaps: true, value: (u, v) => (v === null ? "" : fmt(v, 5)) });
    }
    return {
      width: width(), height: 380,
      title: "psi scan of " + hkl(h),
      scales: {
        x: psiScale,
        y: logScale ? { distr: 3, log: 10 } : { auto: true, range: intensityRange },
      },
      axes: [{ label: "psi (degrees)" }, { label: "I (cps)", size: 70 }],
      series: series,
      // A drag selects a box (boxZoom zooms to it); one less than BOX_MIN
      // pixels tall spans the plot's height, one less than BOX_MIN wide its
      // width.
      cursor: { drag: { x: true, y: true, uni: BOX_MIN, setScale: false }, points: { show: false } },
      legend: { live: true },
      hooks: {
        draw: [(u) => { drawEvents(u); if (redrawn) { const f = redrawn; redrawn = null; f(); } }],
        setScale: [passRange(() => lambdaPlot)],
        setSelect: [boxZoom],
        ready: [wheelZoom, intensityWheel],
      },
    };
  }

  function scanData() {
    const d = [xs, logScale ? positive(calc) : calc];
    if (meas) d.push(logScale ? positive(meas) : meas);
    return d;
  }

  function makeScan() {
    if (scan) scan.destroy();
    scan = new uPlot(scanOptions(), scanData(), $("scan"));
    hover(scan);
  }

  // ---------------------------------------------------------------------
  // The psi-lambda map: the band of each spectral line, the branches
  // psi(lambda) of the first pass's events and every event at its pass's
  // wavelength.

  const lines = deck.radiation.lines.slice(0, Math.max(1, R.passes.length));
  const band = lines.map((l) => [l.lambda * (1 - l.dlam / 2), l.lambda * (1 + l.dlam / 2)]);
  const PL = R.psi_lambda || null;
  let lamLo = PL ? PL.lambda_low : Math.min(...band.map((b) => b[0]));
  let lamHi = PL ? PL.lambda_high : Math.max(...band.map((b) => b[1]));
  if (!(lamHi > lamLo)) { lamLo -= 1e-3; lamHi += 1e-3; }
  const lamPad = (lamHi - lamLo) * 0.05;

  function drawMap(u) {
    const ctx = u.ctx, dpr = devicePixelRatio || 1;
    ctx.save();
    ctx.beginPath();
    ctx.rect(u.bbox.left, u.bbox.top, u.bbox.width, u.bbox.height);
    ctx.clip();
    const X = (v) => u.valToPos(v, "x", true), Y = (v) => u.valToPos(v, "y", true);
    // The spectral bands.
    band.forEach((b, i) => {
      ctx.fillStyle = i === 0 ? "rgba(31,95,191,0.08)" : "rgba(192,57,43,0.08)";
      ctx.fillRect(u.bbox.left, Y(b[1]), u.bbox.width, Y(b[0]) - Y(b[1]));
      ctx.strokeStyle = "#999";
      ctx.setLineDash([4 * dpr, 3 * dpr]);
      for (const l of b) { ctx.beginPath(); ctx.moveTo(u.bbox.left, Y(l)); ctx.lineTo(u.bbox.left + u.bbox.width, Y(l)); ctx.stroke(); }
      ctx.setLineDash([]);
    });
    // The branches, broken where psi wraps round the scan.
    if (PL) {
      const byIndex = new Map(events.filter((e) => e.pass === 1).map((e) => [e.index, e]));
      ctx.lineWidth = 1 * dpr;
      for (const c of PL.curves) {
        const e = byIndex.get(c.event);
        ctx.strokeStyle = e ? colour(e) : "#888";
        ctx.lineWidth = (e && e.id === selected ? 3 : 1) * dpr;
        for (const br of c.psi) {
          ctx.beginPath();
          let pen = false, last = null;
          br.forEach((psi, j) => {
            if (psi === null || (last !== null && Math.abs(psi - last) > 90)) pen = false;
            if (psi !== null) {
              if (pen) ctx.lineTo(X(psi), Y(PL.lambda[j])); else ctx.moveTo(X(psi), Y(PL.lambda[j]));
              pen = true;
            }
            last = psi;
          });
          ctx.stroke();
        }
      }
    }
    for (const e of events) {
      ctx.fillStyle = colour(e);
      ctx.beginPath();
      ctx.arc(X(e.psi), Y(e.lambda), (e.id === selected ? 5 : 2.5) * dpr, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.restore();
  }

  function makeMap() {
    lambdaPlot = new uPlot({
      width: width(), height: 220,
      title: "psi-lambda map: the events' positions across the spectral band",
      scales: {
        x: psiScale,
        y: { auto: false, range: () => [lamLo - lamPad, lamHi + lamPad] },
      },
      axes: [{ label: "psi (degrees)" },
        { label: "\u03BB (\u00C5)", size: 80, values: (u, s) => s.map((v) => v.toFixed(Math.max(3, 1 - Math.floor(Math.log10(lamHi - lamLo)) + 1))) }],
      series: [{ label: "psi (deg)", value: (u, v) => (v === null ? "" : v.toFixed(3)) },
        { label: "", show: false }],
      cursor: { drag: { x: true, y: false }, points: { show: false } },
      legend: { show: false },
      hooks: { draw: [drawMap], setScale: [passRange(() => scan)], ready: [wheelZoom] },
    }, [[psiStart, psiEnd], [null, null]], $("psilambda"));
    hover(lambdaPlot, true);
  }

  // ---------------------------------------------------------------------
  // Hover and selection.

  const tip = $("tooltip");
  function describe(e) {
    return "pass " + e.pass + " (\u03BB " + fmt(e.lambda, 7) + " \u00C5), " + e.side + "\n" +
      "Hs    " + hkl(e.hs) + "   F " + fmt(e.fs, 5) + " " + F_UNIT + "  phase " + fixed(e.phis, 1) + " deg\n" +
      "Hp-Hs " + hkl(e.hc) + "   F " + fmt(e.fc, 5) + " " + F_UNIT + "  phase " + fixed(e.phic, 1) + " deg\n" +
      "Ikorva " + fmt(e.ikorva, 5) + "  Iaufhe " + fmt(e.iaufhe, 5) + " cps\n" +
      "FWHM " + fmt(e.fwhm, 4) + " deg  p12 " + fmt(e.p12, 4) + "\n" +
      "psi " + fixed(e.psi, 3) + " deg";
  }
  // The event under the pointer: the nearest marker within 8 pixels.
  function nearest(u, x, y, onMap) {
    let best = null, bd = 64;
    if (onMap) {
      for (const e of events) {
        const dx = u.valToPos(e.psi, "x") - x, dy = u.valToPos(e.lambda, "y") - y;
        const d = dx * dx + dy * dy;
        if (d < bd) { bd = d; best = e; }
      }
      return best;
    }
    for (const m of markers) {
      const dx = m.x - x, dy = m.y - y, d = dx * dx + dy * dy;
      if (d < bd) { bd = d; best = m.e; }
    }
    return best;
  }
  function hover(u, onMap) {
    u.over.addEventListener("mousemove", (ev) => {
      const e = nearest(u, ev.offsetX, ev.offsetY, onMap);
      if (!e) { tip.hidden = true; return; }
      tip.textContent = describe(e);
      tip.hidden = false;
      tip.style.left = Math.min(ev.clientX + 14, innerWidth - tip.offsetWidth - 4) + "px";
      tip.style.top = Math.max(4, ev.clientY - tip.offsetHeight - 10) + "px";
    });
    u.over.addEventListener("mouseleave", () => { tip.hidden = true; });
    u.over.addEventListener("click", (ev) => {
      const e = nearest(u, ev.offsetX, ev.offsetY, onMap);
      if (e) select(e.id, true);
    });
  }

  function redrawPlots() {
    scan.redraw(false, false);
    lambdaPlot.redraw(false, false);
  }

  // Selects an event: its row marked (and scrolled to when the plot asked),
  // its marker ringed, the plots centred on it when it is out of view.
  function select(id, fromPlot) {
    selected = id;
    for (const tr of tbody.querySelectorAll("tr.selected")) tr.classList.remove("selected");
    const row = tbody.querySelector('tr[data-event="' + id + '"]');
    if (row) {
      row.classList.add("selected");
      if (fromPlot) row.scrollIntoView({ block: "nearest" });
    }
    const e = events[id];
    const lo = scan.scales.x.min, hi = scan.scales.x.max;
    if (!fromPlot && (e.psi < lo || e.psi > hi)) {
      const half = (hi - lo) / 2;
      let a = e.psi - half, b = e.psi + half;
      if (a < psiStart) { b += psiStart - a; a = psiStart; }
      if (b > psiEnd) { a -= b - psiEnd; b = psiEnd; }
      scan.setScale("x", { min: Math.max(psiStart, a), max: Math.min(psiEnd, b) });
    } else {
      redrawPlots();
    }
  }

  // ---------------------------------------------------------------------
  // The event table: sortable by any column, filtered by words.

  // Each column: its heading, its unit, its text and its sort key (the text
  // when none).
  const COLUMNS = [
    ["#", "", (e) => e.id + 1, (e) => e.id + 1],
    ["pass", "", (e) => e.pass, (e) => e.pass],
    ["Hs", "", (e) => hkl(e.hs), null],
    ["Fs", F_UNIT, (e) => fmt(e.fs, 5), (e) => e.fs],
    ["phis", "deg", (e) => fixed(e.phis, 1), (e) => e.phis],
    ["Hp-Hs", "", (e) => hkl(e.hc), null],
    ["Fc", F_UNIT, (e) => fmt(e.fc, 5), (e) => e.fc],
    ["phic", "deg", (e) => fixed(e.phic, 1), (e) => e.phic],
    ["Ikorva", "cps", (e) => fmt(e.ikorva, 5), (e) => e.ikorva],
    ["Iaufhe", "cps", (e) => fmt(e.iaufhe, 5), (e) => e.iaufhe],
    ["FWHM", "deg", (e) => fmt(e.fwhm, 4), (e) => e.fwhm],
    ["p12", "", (e) => fmt(e.p12, 4), (e) => e.p12],
    ["abs*", "", (e) => fmt(e.abs_star, 4), (e) => e.abs_star],
    ["BETA", "deg", (e) => fixed(e.beta, 2), (e) => e.beta],
    ["psi", "deg", (e) => fixed(e.psi, 3), (e) => e.psi],
    ["side", "", (e) => e.side, null],
  ];
  const thead = $("events").tHead, tbody = $("events").tBodies[0];
  let sortBy = null, descending = true;
  const text = (e) => "pass " + e.pass + " " + COLUMNS.slice(2).map((c) => c[2](e)).join(" ");

  function fillTable() {
    const words = $("filter").value.trim().toLowerCase();
    let rows = events.filter((e) => !words || text(e).toLowerCase().includes(words));
    if (sortBy !== null) {
      const key = COLUMNS[sortBy][3] || COLUMNS[sortBy][2];
      rows = rows.slice().sort((a, b) => {
        const ka = key(a), kb = key(b);
        const c = ka < kb ? -1 : ka > kb ? 1 : 0;
        return (descending ? -c : c) || a.id - b.id;
      });
    }
    const html = [];
    for (const e of rows) {
      html.push('<tr data-event="' + e.id + '"' + (e.id === selected ? ' class="selected"' : "") +
        ' style="color:' + colour(e) + '">' +
        COLUMNS.map((c) => "<td>" + c[2](e) + "</td>").join("") + "</tr>");
    }
    tbody.innerHTML = html.join("");
    $("shown").textContent = rows.length + " of " + events.length + " events";
  }
  thead.innerHTML = "<tr>" + COLUMNS.map((c, i) => '<th data-column="' + i + '" data-key="' +
    c[0].toLowerCase() + '">' + c[0] + (c[1] ? " (" + c[1] + ")" : "") + "</th>").join("") + "</tr>";
  sortingHeads(thead, (column, down) => {
    sortBy = column;
    descending = down;
    fillTable();
  });
  tbody.addEventListener("click", (ev) => {
    const tr = ev.target.closest("tr");
    if (tr) select(Number(tr.dataset.event), false);
  });
  $("filter").addEventListener("input", fillTable);

  // ---------------------------------------------------------------------
  // The run's figures.

  const c = R.crystal, cell = deck.cell;
  const MICROMETRES_PER_CM = 1e4;

  // The incident intensity I0 as the listing prints it, per mm^2 (the
  // document's is per cm^2) and in single precision as the program computes
  // it; with a doublet or a wavelength pair the listing's sum of both lines,
  // 1.5 times the first line's, follows.
  const MM2_PER_CM2 = Math.fround(0.01), BOTH_LINES = 1.5;
  function incidentIntensity(i0) {
    const unit = " (counts mm\u207B\u00B2 s\u207B\u00B9)";
    if (i0 === null || i0 === undefined) return ["incident intensity I0" + unit, null];
    const first = Math.fround(MM2_PER_CM2 * i0);
    const kind = deck.radiation.kind;
    if (kind !== "tube" && kind !== "wavelength pair") return ["incident intensity I0" + unit, fmt(first, 5)];
    return ["incident intensity I0, line 1; lines 1 + 2" + unit,
      fmt(first, 5) + "; " + fmt(Math.fround(first * BOTH_LINES), 5)];
  }
  facts("run", [
    ["radiation", esc(deck.radiation.line.trim()) + " (" + deck.radiation.kind + ")"],
    ["lines (\u00C5, d\u03BB/\u03BB, weight)", deck.radiation.lines.filter((l) => l.weight > 0)
      .map((l) => fmt(l.lambda, 7) + ", " + fmt(l.dlam, 4) + ", " + fmt(l.weight, 4)).join("; ")],
    ["divergence \u2225, \u22A5 (deg)", fmt(deck.divergence_parallel) + ", " + fmt(deck.divergence_normal)],
    ["crystal radius (\u00B5m)", fmt(Math.fround(deck.crystal_radius_cm * MICROMETRES_PER_CM))],
    ["block radius (\u00B5m)", fmt(deck.block_radius_um)],
    ["mosaic spread (deg)", fmt(deck.mosaic_spread)],
    ["psi scan (deg)", psiStart + " to " + psiEnd + ", " + fmt(deck.steps_per_degree) + " steps per degree"],
    ["listing threshold drumin (cps)", fmt(deck.drumin)],
    ["primary", hkl(h)],
    ["measured data", deck.measured_file ? esc(deck.measured_file) : "none"],
    ["diagram", deck.diagram_file ? esc(deck.diagram_file) : ""],
  ]);
  const s = R.summary || {};
  const sm = s.measured || null;
  const atPsi = (v, psi) => fmt(v, 5) + " at psi " + fixed(psi, 3) + " deg";
  facts("summary", [
    ["calculated maximum (cps)", atPsi(s.calculated_max, s.psi_of_max)],
    ["calculated minimum (cps)", atPsi(s.calculated_min, s.psi_of_min)],
    ["primary intensity (cps)", fmt(s.primary_intensity, 5)],
    incidentIntensity(s.incident_intensity),
    ["events in the profile", s.profile_events],
    ["mean theta (deg)", fmt(s.theta_mean, 6)],
    ["measured maximum (cps)", sm ? atPsi(sm.max, sm.psi_of_max) : null],
    ["measured minimum (cps)", sm ? atPsi(sm.min, sm.psi_of_min) : null],
    ["measured primary (cps)", sm ? fmt(sm.primary, 5) + " \u00B1 " + fmt(sm.primary_error, 3) : null],
    ["psi offset of the measured scan (deg)", sm ? fmt(sm.psi_offset, 5) : null],
  ]);
  facts("crystal", [
    ["space group", deck.space_group + ", " + esc(c.space_group_symbol) + (c.centrosymmetric ? " (centrosymmetric)" : "")],
    ["cell (\u00C5, deg)", cell.map((v) => fmt(v, 6)).join(" ")],
    ["volume (\u00C5\u00B3)", fmt(c.volume, 6)],
    ["density (g/cm\u00B3)", fmt(c.density, 5)],
    ["\u03BC (1/cm), \u03BCR", fmt(c.mu, 5) + ", " + fmt(c.mu_r, 4)],
    ["F(000) (" + F_UNIT + ")", fmt(c.f000, 6)],
    ["primary sin\u03B8/\u03BB (\u00C5\u207B\u00B9), d (\u00C5)", fmt(c.primary.sin_theta_over_lambda, 5) + ", " + fmt(c.primary.d, 6)],
    ["primary |F| (" + F_UNIT + "), phase (deg)", fmt(c.primary.f, 5) + ", " + fixed(c.primary.phase, 1) +
      (c.primary.provisional ? " (provisional)" : "")],
    ["atom types", deck.atom_types.map((t) => esc(t.symbol.trim())).join(", ")],
  ]);
  $("passes").innerHTML = "<tr><th></th>" + R.passes.map((p, i) => "<td><b>pass " + (i + 1) + "</b></td>").join("") + "</tr>" +
    [["\u03BB (\u00C5)", (p) => fmt(p.lambda, 7)],
      ["\u03B8 of the primary (deg)", (p) => fmt(p.theta_primary, 6)],
      ["primary intensity (cps)", (p) => fmt(p.primary.intensity, 5)],
      ["events in 360 deg", (p) => p.counts.events_360],
      ["stored, listed", (p) => p.counts.stored + ", " + p.counts.listed],
    ].map((r) => "<tr><th>" + r[0] + "</th>" + R.passes.map((p) => "<td>" + r[1](p) + "</td>").join("") + "</tr>").join("");

  // ---------------------------------------------------------------------
  // Saving: the plots as PNG and SVG, the events as the program's CSV table.

  const baseName = (deck.diagram_file || "korva").replace(/\.[^./]*$/, "").replace(/^.*\//, "");

  // The events table as korva --events-csv writes it.
  function eventsCsv() {
    const out = ["pass,lambda,hs,ks,ls,Fs,phis,THETAs,hc,kc,lc,Fc,phic,THETAc,Ikorva,Iaufhe,p12,abs*," +
      "side,FWHM,BETA,PSI,azimuth"];
    for (const e of events) {
      out.push([e.pass, floatText(e.lambda), ...e.hs, floatText(e.fs), floatText(e.phis),
        floatText(e.thetas), ...e.hc, floatText(e.fc), floatText(e.phic), floatText(e.thetac),
        floatText(e.ikorva), floatText(e.iaufhe), floatText(e.p12), floatText(e.abs_star), e.side,
        floatText(e.fwhm), floatText(e.beta), floatText(e.psi), floatText(e.azimuth)].join(","));
    }
    return out.join("\n") + "\n";
  }

  function png() {
    const a = scan.ctx.canvas, b = lambdaPlot.ctx.canvas;
    const out = document.createElement("canvas");
    out.width = Math.max(a.width, b.width);
    out.height = a.height + b.height;
    const ctx = out.getContext("2d");
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, out.width, out.height);
    ctx.drawImage(a, 0, 0);
    ctx.drawImage(b, 0, a.height);
    out.toBlob((blob) => download(baseName + "-report.png", blob), "image/png");
  }

  // Round steps for the axes of the SVG: 1, 2 or 5 times a power of ten.
  function ticks(lo, hi, n) {
    const raw = (hi - lo) / n, p = Math.pow(10, Math.floor(Math.log10(raw)));
    const stepT = [1, 2, 5, 10].map((m) => m * p).find((t) => t >= raw);
    const out = [];
    for (let v = Math.ceil(lo / stepT) * stepT; v <= hi + stepT * 1e-9; v += stepT) out.push(Number(v.toPrecision(12)));
    return out;
  }
  // The scan in view as an SVG drawing: both curves (per pixel column their
  // least and greatest value, so that no peak is lost), the event markers
  // and the axes with their numbers.
  function svg() {
    const W = 1000, H = 420, L = 80, T = 30, PW = 880, PH = 330;
    const lo = scan.scales.x.min, hi = scan.scales.x.max;
    const ylo = scan.scales.y.min, yhi = scan.scales.y.max;
    const log = logScale;
    const fx = (v) => L + (v - lo) / (hi - lo) * PW;
    const fy = (v) => {
      const t = log ? (Math.log10(v) - Math.log10(ylo)) / (Math.log10(yhi) - Math.log10(ylo)) : (v - ylo) / (yhi - ylo);
      return T + PH - Math.max(-0.02, Math.min(1.02, t)) * PH;
    };
    const parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H +
      '" viewBox="0 0 ' + W + " " + H + '" font-family="sans-serif" font-size="12">',
    '<rect width="100%" height="100%" fill="#fff"/>',
    '<text x="' + (L + PW / 2) + '" y="18" text-anchor="middle" font-size="14">' + esc(deck.title) + "</text>"];
    const curve = (ys, stroke) => {
      const cols = new Map();
      for (let i = 0; i < xs.length; i++) {
        const v = ys[i];
        if (xs[i] < lo || xs[i] > hi || v === null || (log && !(v > 0))) continue;
        const col = Math.round(fx(xs[i]) * 2);
        const c = cols.get(col);
        if (!c) cols.set(col, [v, v, xs[i]]); else { c[0] = Math.min(c[0], v); c[1] = Math.max(c[1], v); }
      }
      const pts = [];
      for (const [col, c] of [...cols.entries()].sort((a, b) => a[0] - b[0])) {
        pts.push((col / 2).toFixed(1) + "," + fy(c[0]).toFixed(1));
        if (c[1] !== c[0]) pts.push((col / 2).toFixed(1) + "," + fy(c[1]).toFixed(1));
      }
      if (pts.length) parts.push('<polyline fill="none" stroke="' + stroke + '" stroke-width="1" points="' + pts.join(" ") + '"/>');
    };
    parts.push('<g clip-path="url(#plot)"><clipPath id="plot"><rect x="' + L + '" y="' + T + '" width="' + PW + '" height="' + PH + '"/></clipPath>');
    curve(log ? positive(calc) : calc, "#1f5fbf");
    if (meas) curve(log ? positive(meas) : meas, "#c0392b");
    for (const e of events) {
      if (e.psi < lo || e.psi > hi) continue;
      const v = rateAt(e.psi), x = fx(e.psi), y = fy(log && !(v > 0) ? ylo : v) - 2;
      const d = e.side === "o-i" ? "M" + (x - 4) + "," + (y - 8) + "h8L" + x + "," + y + "z"
        : "M" + (x - 4) + "," + y + "h8L" + x + "," + (y - 8) + "z";
      parts.push('<path d="' + d + '" fill="' + colour(e) + '"><title>' + esc(describe(e)) + "</title></path>");
    }
    parts.push("</g>");
    parts.push('<rect x="' + L + '" y="' + T + '" width="' + PW + '" height="' + PH + '" fill="none" stroke="#000"/>');
    for (const v of ticks(lo, hi, 10)) {
      parts.push('<line x1="' + fx(v) + '" x2="' + fx(v) + '" y1="' + (T + PH) + '" y2="' + (T + PH + 5) + '" stroke="#000"/>' +
        '<text x="' + fx(v) + '" y="' + (T + PH + 18) + '" text-anchor="middle">' + fmt(v, 6) + "</text>");
    }
    const yt = log ? ticks(Math.floor(Math.log10(ylo)), Math.ceil(Math.log10(yhi)), 6).filter(Number.isInteger).map((p) => Math.pow(10, p))
      : ticks(ylo, yhi, 6);
    for (const v of yt) {
      if (v < ylo || v > yhi) continue;
      parts.push('<line x1="' + (L - 5) + '" x2="' + L + '" y1="' + fy(v) + '" y2="' + fy(v) + '" stroke="#000"/>' +
        '<text x="' + (L - 8) + '" y="' + (fy(v) + 4) + '" text-anchor="end">' + fmt(v, 6) + "</text>");
    }
    parts.push('<text x="' + (L + PW / 2) + '" y="' + (H - 8) + '" text-anchor="middle">psi (degrees)</text>');
    parts.push('<text transform="translate(16,' + (T + PH / 2) + ') rotate(-90)" text-anchor="middle">I (cps)</text>');
    parts.push("</svg>\n");
    return parts.join("\n");
  }

  $("save-png").addEventListener("click", png);
  $("save-svg").addEventListener("click", () => download(baseName + "-scan.svg", new Blob([svg()], { type: "image/svg+xml" })));
  $("save-csv").addEventListener("click", () => download(baseName + "-events.csv", new Blob([eventsCsv()], { type: "text/csv" })));

  // ---------------------------------------------------------------------
  // Start: the whole scan; the y scale switch keeps the psi range.

  function setRange(a, b) { scan.setScale("x", { min: a, max: b }); }
  for (const r of document.querySelectorAll('input[name="yscale"]')) {
    r.addEventListener("change", () => {
      const keep = [scan.scales.x.min, scan.scales.x.max];
      logScale = r.value === "log" && r.checked;
      makeScan();
      setRange(keep[0], keep[1]);
    });
  }
  $("reset-zoom").addEventListener("click", () => setRange(psiStart, psiEnd));
  // A double-click resets a plot to its range function's answer, the whole
  // scan, and the other follows it.

  makeScan();
  makeMap();
  fillTable();
  addEventListener("resize", () => {
    scan.setSize({ width: width(), height: 380 });
    lambdaPlot.setSize({ width: width(), height: 220 });
  });

  // For scripts (and the browser tests): the plots, the drawn markers, the
  // psi ranges, a zoom that reports when its redraw is done, the CSV text
  // and the time from the start of the page to the first drawn plot.
  const report = {
    scan: () => scan, map: () => lambdaPlot, events: events,
    markers: () => markers.map((m) => {
      const r = scan.over.getBoundingClientRect();
      return { id: m.e.id, psi: m.e.psi, clientX: r.left + m.x, clientY: r.top + m.y };
    }),
    psiRanges: () => ({ scan: [scan.scales.x.min, scan.scales.x.max],
      map: [lambdaPlot.scales.x.min, lambdaPlot.scales.x.max] }),
    zoom: (a, b) => new Promise((resolve) => {
      const t0 = performance.now();
      redrawn = () => requestAnimationFrame(() => resolve(performance.now() - t0));
      setRange(a, b);
    }),
    eventsCsv: eventsCsv, svg: svg, select: select,
    timings: { scriptMs: 0, firstPaintMs: 0 },
  };
  report.timings.scriptMs = performance.now() - started;
  report.ready = new Promise((resolve) => requestAnimationFrame(() => {
    report.timings.firstPaintMs = performance.now();
    resolve();
  }));
  window.korvaReport = report;
})();

// The interactive page of a korva-plan run, drawn from the results document
// embedded in the page (#korva-plan-results) with uPlot. Two kinds of run:
//   map      the event curves psi(lambda) of the deck's primary reflection
//            across a range of energies: where, at each wavelength, a
//            secondary reflection Hs meets the Ewald sphere together with the
//            primary, coloured by the event's peak estimate;
//   windows  for each reflection, the psi intervals free of events at or
//            above a threshold: where it can be measured without multiple
//            diffraction.
(function () {
  "use strict";
  const started = performance.now();
  const R = JSON.parse(document.getElementById("korva-plan-results").textContent);
  const $ = (id) => document.getElementById(id);
  const dpr = devicePixelRatio || 1;

  // Numbers and words as text, and the rest korva's report has too.
  const { fmt, fixed, hkl, esc, facts, width, download, sortingHeads } = window.korvaPage;
  // The sign of an estimate: Umweganregung adds intensity to the primary,
  // Aufhellung takes it.
  const effect = (e) => (e < 0 ? "takes" : "adds");

  const deck = R.deck, [psiLo, psiHi] = R.psi_range;
  $("title").textContent = deck.title;
  if (R.status && (R.status.exit_status !== 0 || R.status.message)) {
    $("status").hidden = false;
    $("status").textContent = "The run ended with exit status " + R.status.exit_status +
      (R.status.message ? ": " + R.status.message : "");
  }
  const runFacts = [["deck", esc(deck.file)], ["radiation", esc(deck.radiation) + " (" + esc(deck.kind) + ")"]];
  facts("crystal", [["space group", esc(R.crystal.space_group)],
    ["cell (\u00C5, deg)", R.crystal.cell.map((v) => fmt(v, 6)).join(" ")]]);

  // The tooltip, next to the pointer.
  const tip = $("tooltip");
  function showTip(text, ev) {
    tip.textContent = text;
    tip.hidden = false;
    tip.style.left = Math.min(ev.clientX + 14, innerWidth - tip.offsetWidth - 4) + "px";
    tip.style.top = Math.max(4, ev.clientY - tip.offsetHeight - 10) + "px";
  }

  // A table whose rows are sorted by a click on a heading (descending
  // first, a second click ascending), in the document's order before.
  // columns: [heading, cell html of a row, sort key of a row or null (the
  // cell's text)]; row(r, cells) gives a row's <tr>.
  function sortable(table, columns, row) {
    const thead = table.tHead, tbody = table.tBodies[0];
    let by = null, descending = true, rows = [];
    thead.innerHTML = "<tr>" + columns.map((c, i) => '<th data-column="' + i + '">' + c[0] + "</th>").join("") + "</tr>";
    function fill(list) {
      if (list) rows = list;
      let shown = rows;
      if (by !== null) {
        const key = columns[by][2] || columns[by][1];
        shown = rows.map((r, i) => [key(r), i, r]).sort((a, b) => {
          const ka = a[0] ?? -Infinity, kb = b[0] ?? -Infinity;
          const c = ka < kb ? -1 : ka > kb ? 1 : 0;
          return (descending ? -c : c) || a[1] - b[1];
        }).map((x) => x[2]);
      }
      tbody.innerHTML = shown.map((r) => row(r, columns.map((c) => c[1](r)))).join("");
    }
    sortingHeads(thead, (column, down) => {
      by = column;
      descending = down;
      fill();
    });
    return fill;
  }

  // Zoom by the wheel about the pointer, within the whole range, on the
  // scales named (each with its whole range [lo, hi]).
  function wheelZoom(u, whole) {
    u.over.addEventListener("wheel", (ev) => {
      ev.preventDefault();
      const f = ev.deltaY < 0 ? 0.8 : 1.25;
      u.batch(() => {
        for (const [key, lo, hi] of whole) {
          const a0 = u.scales[key].min, b0 = u.scales[key].max;
          const at = u.posToVal(key === "x" ? ev.offsetX : ev.offsetY, key);
          let a = at - (at - a0) * f, b = at + (b0 - at) * f;
          if (b - a >= hi - lo) { a = lo; b = hi; }
          u.setScale(key, { min: Math.max(lo, a), max: Math.min(hi, b) });
        }
      });
    }, { passive: false });
  }

  const api = { mode: R.mode, results: R, timings: { scriptMs: 0, firstDrawMs: 0, lastDrawMs: 0 } };
  let afterDraw = null;  // called once after the next draw of the main plot
  function drawn(t0) {
    api.timings.lastDrawMs = performance.now() - t0;
    if (afterDraw) { const f = afterDraw; afterDraw = null; requestAnimationFrame(f); }
  }
  // A zoom of the main plot (psi from a to b, and the vertical axis from c
  // to d when given) that reports its redraw's time.
  function zoomer(u) {
    return (a, b, c, d) => new Promise((resolve) => {
      const t0 = performance.now();
      afterDraw = () => resolve(performance.now() - t0);
      u.batch(() => {
        u.setScale("x", { min: a, max: b });
        if (c !== undefined) u.setScale("y", { min: c, max: d });
      });
    });
  }

  if (R.mode === "map") mapPage(); else windowsPage();

  // =====================================================================
  // map: psi against energy (or wavelength), one line per event curve.

  function mapPage() {
    $("map-view").hidden = false;
    // Energies in the document's unit: keV of photons, meV of neutrons.
    const grid = R.grid || { lambda: [], energy: [] }, byEnergy = R.unit !== "angstrom";
    const eUnit = R.energy_unit || "keV";
    const gy = byEnergy ? grid.energy : grid.lambda;  // each grid step on the vertical axis
    const yUnit = byEnergy ? eUnit : "\u00C5";
    let yLo = Math.min(...gy), yHi = Math.max(...gy);
    if (!Number.isFinite(yLo) || !Number.isFinite(yHi)) { yLo = byEnergy ? 1 : 0.1; yHi = byEnergy ? 100 : 10; }
    if (!(yHi > yLo)) { yLo -= 0.5 * (yLo || 1) * 1e-3; yHi += 0.5 * (yHi || 1) * 1e-3; }
    const p = R.primary, curves = R.curves || [];

    // Colour: log10 |estimate| from the strongest point down at most four
    // decades, into NB bins, weak light yellow-green to strong dark violet
    // (viridis, reversed); stronger lines also wider, the weaker half more
    // and more transparent (so that a crowd of weak curves stays pale).
    let hi = 0, lo = Infinity;
    for (const c of curves) for (const e of c.estimate) { const a = Math.abs(e); if (a > hi) hi = a; if (a > 0 && a < lo) lo = a; }
    if (!(hi > 0)) hi = 1;
    lo = Math.max(Math.min(lo, hi / 10), hi * 1e-4);
    const lgLo = Math.log10(lo), lgHi = Math.log10(hi);
    const NB = 32;
    const VIRIDIS = ["#440154", "#482475", "#414487", "#355f8d", "#2a788e", "#21918c", "#22a884",
      "#44bf70", "#7ad151", "#bddf26", "#fde725"].map((h) => [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16)));
    function colourAt(t) {  // t: 0 weakest, 1 strongest
      const s = 0.92 * (1 - t) * 10, i = Math.min(9, Math.floor(s)), f = s - i;
      const c = VIRIDIS[i].map((v, k) => Math.round(v + (VIRIDIS[i + 1][k] - v) * f));
      return "rgba(" + c.join(",") + "," + Math.min(1, 0.25 + 1.5 * t).toFixed(3) + ")";
    }
    const binT = (b) => (b + 0.5) / NB;
    const COLOURS = Array.from({ length: NB }, (_, b) => colourAt(binT(b)));
    const OPAQUE = COLOURS.map((c) => c.replace(/,[^,]*\)$/, ",1)"));
    const lineWidth = (b) => (0.9 + 1.3 * binT(b)) * dpr;
    const level = (e) => { const a = Math.abs(e); return a > 0 ? Math.log10(a) : -Infinity; };
    const binOf = (lg) => Math.max(0, Math.min(NB - 1, Math.floor((lg - lgLo) / (lgHi - lgLo) * NB)));
    const DASH = [5 * dpr, 3 * dpr];  // o-i; i-o solid

    // Each curve's lines: broken before point j where a piece of the curve
    // starts (c.starts: the grid has a gap or psi wraps round the turn; the
    // points between a piece's are those its reduction left out); the colour
    // of the segment ending at j from the mean level of its ends; its screen
    // points (canvas pixels) filled at each draw. The peak is the whole
    // curve's.
    const K = curves.map((c, i) => {
      const n = c.index.length, brk = new Uint8Array(n), bin = new Uint8Array(n);
      let peak = 0;
      for (let j = 0; j < n; j++) {
        peak = Math.max(peak, Math.abs(c.estimate[j]));
        if (!c.starts) brk[j] = j === 0 || c.index[j] !== c.index[j - 1] + 1 || Math.abs(c.psi[j] - c.psi[j - 1]) > 180 ? 1 : 0;
        if (j > 0) bin[j] = binOf((level(c.estimate[j]) + level(c.estimate[j - 1])) / 2);
      }
      for (const j of c.starts || []) brk[j] = 1;
      if (c.peak !== undefined) peak = c.peak;
      return { i, c, n, brk, bin, peak, io: c.side !== "o-i", x: new Float64Array(n), y: new Float64Array(n), box: [0, 0, 0, 0] };
    });

    // The crossings of the energies asked for: one marker per event.
    const events = [];
    for (const x of R.crossings || []) {
      for (const e of x.events) events.push(Object.assign({}, e, { id: events.length, energy: x.energy, lambda: x.lambda }));
    }
    const crossY = (x) => (byEnergy ? x.energy : x.lambda);

    let shown = [];         // the curves drawn, in the document's order
    let markers = [];       // the crossing markers drawn: {e, x, y} in canvas pixels
    let hovered = null;     // {k, j, t, x, y}: the curve under the pointer, where
    let selected = null;    // the id of the selected crossing event
    const minCps = () => Number($("min-cps").value) || 0;

    function drawMap(u) {
      const t0 = performance.now();
      const ctx = u.ctx, L = u.bbox.left, T = u.bbox.top, W = u.bbox.width, H = u.bbox.height;
      const x0 = u.scales.x.min, y0 = u.scales.y.min;
      const sx = W / (u.scales.x.max - x0), sy = H / (u.scales.y.max - y0);
      const paths = [[], []];  // [i-o, o-i][bin]: the segments of that look
      const showIo = $("show-io").checked, showOi = $("show-oi").checked, min = minCps();
      shown = [];
      for (const k of K) {
        if (!(k.io ? showIo : showOi) || k.peak < min) continue;
        shown.push(k);
        const { c, n, x, y, brk, bin, box } = k, ps = paths[k.io ? 0 : 1];
        box[0] = box[1] = Infinity; box[2] = box[3] = -Infinity;
        for (let j = 0; j < n; j++) {
          const X = x[j] = L + (c.psi[j] - x0) * sx, Y = y[j] = T + H - (gy[c.index[j]] - y0) * sy;
          if (X < box[0]) box[0] = X; if (X > box[2]) box[2] = X;
          if (Y < box[1]) box[1] = Y; if (Y > box[3]) box[3] = Y;
        }
        let last = -1;  // the bin of the line in progress
        for (let j = 0; j < n; j++) {
          if (brk[j]) {
            last = -1;
            // A point with no neighbour: a short dash.
            if (j + 1 === n || brk[j + 1]) {
              const pa = ps[0] || (ps[0] = new Path2D());
              pa.moveTo(x[j] - 1.5 * dpr, y[j]); pa.lineTo(x[j] + 1.5 * dpr, y[j]);
            }
            continue;
          }
          const xa = x[j - 1], xb = x[j], ya = y[j - 1], yb = y[j];
          if ((xa < L && xb < L) || (xa > L + W && xb > L + W) || (ya < T && yb < T) || (ya > T + H && yb > T + H)) {
            last = -1;
            continue;
          }
          const b = bin[j], pa = ps[b] || (ps[b] = new Path2D());
          if (b !== last) pa.moveTo(xa, ya);
          pa.lineTo(xb, yb);
          last = b;
        }
      }
      ctx.save();
      ctx.beginPath();
      ctx.rect(L, T, W, H);
      ctx.clip();
      ctx.lineJoin = "round";
      // The weak first, so that the strong lie on top.
      for (let b = 0; b < NB; b++) {
        ctx.strokeStyle = COLOURS[b];
        ctx.lineWidth = lineWidth(b);
        for (const s of [0, 1]) {
          if (!paths[s][b]) continue;
          ctx.setLineDash(s ? DASH : []);
          ctx.stroke(paths[s][b]);
        }
      }
      ctx.setLineDash([]);
      // The energies asked for, and their events on them.
      ctx.font = 11 * dpr + "px system-ui, sans-serif";
      ctx.textAlign = "right";
      for (const x of R.crossings || []) {
        const Y = T + H - (crossY(x) - y0) * sy;
        if (Y < T || Y > T + H) continue;
        ctx.strokeStyle = "#c0392b";
        ctx.lineWidth = dpr;
        ctx.setLineDash([8 * dpr, 3 * dpr, 2 * dpr, 3 * dpr]);
        ctx.beginPath(); ctx.moveTo(L, Y); ctx.lineTo(L + W, Y); ctx.stroke();
        ctx.setLineDash([]);
        const label = fmt(x.energy, 6) + " " + eUnit + ", " + fmt(x.lambda, 7) + " \u00C5" + (x.reached === false ? " (not reached)" : ""), tw = ctx.measureText(label).width;
        ctx.fillStyle = "rgba(255,255,255,0.85)";
        ctx.fillRect(L + W - tw - 8 * dpr, Y - 17 * dpr, tw + 6 * dpr, 13 * dpr);
        ctx.fillStyle = "#c0392b";
        ctx.fillText(label, L + W - 5 * dpr, Y - 7 * dpr);
      }
      markers = [];
      for (const e of events) {
        const X = L + (e.psi - x0) * sx, Y = T + H - (crossY(e) - y0) * sy;
        if (X < L || X > L + W || Y < T || Y > T + H) continue;
        if (!(e.side === "o-i" ? showOi : showIo)) continue;
        ctx.fillStyle = OPAQUE[binOf(level(e.estimate))];
        ctx.strokeStyle = "#c0392b";
        ctx.lineWidth = 1.5 * dpr;
        ctx.beginPath();
        ctx.arc(X, Y, 3.5 * dpr, 0, 2 * Math.PI);
        ctx.fill();
        ctx.stroke();
        markers.push({ e, x: X, y: Y });
      }
      ctx.restore();
      hovered = null;
      drawOverlay(u);
      $("drawn").textContent = shown.length + " of " + K.length + " curves drawn";
      drawn(t0);
    }

    // The curve under the pointer and the selected crossing event, on a
    // canvas of their own over the plot (no redraw of the map for them).
    let overlay = null;
    function drawOverlay(u) {
      if (!overlay) { overlay = document.createElement("canvas"); u.over.prepend(overlay); }
      const W = u.bbox.width, H = u.bbox.height, L = u.bbox.left, T = u.bbox.top;
      if (overlay.width !== W || overlay.height !== H) {
        overlay.width = W; overlay.height = H;
        overlay.style.width = W / dpr + "px"; overlay.style.height = H / dpr + "px";
      }
      const ctx = overlay.getContext("2d");
      ctx.clearRect(0, 0, W, H);
      const line = (k, colour, w) => {
        ctx.strokeStyle = colour;
        ctx.lineWidth = w * dpr;
        ctx.setLineDash(k.io ? [] : DASH);
        ctx.beginPath();
        for (let j = 0; j < k.n; j++) {
          if (k.brk[j]) ctx.moveTo(k.x[j] - L, k.y[j] - T); else ctx.lineTo(k.x[j] - L, k.y[j] - T);
        }
        ctx.stroke();
        ctx.setLineDash([]);
      };
      const ring = (x, y, r) => { ctx.beginPath(); ctx.arc(x - L, y - T, r * dpr, 0, 2 * Math.PI); ctx.stroke(); };
      if (hovered) {
        line(hovered.k, "rgba(255,255,255,0.8)", 5);
        line(hovered.k, "#000", 2);
        ctx.strokeStyle = "#000";
        ring(hovered.x, hovered.y, 4);
      }
      const m = markers.find((o) => o.e.id === selected);
      if (m) {
        const k = curveOf(m.e);
        if (k) line(k, "#000", 2);
        ctx.strokeStyle = "#000";
        ctx.lineWidth = 2 * dpr;
        ring(m.x, m.y, 7);
      }
    }
    // The curve of a crossing event: its secondary and side.
    const curveOf = (e) => shown.find((k) => k.c.side === e.side && hkl(k.c.hs) === hkl(e.hs) && hkl(k.c.hc) === hkl(e.hc));

    // What is under the pointer (canvas pixels): a crossing marker within 6
    // pixels, else the nearest curve segment within 8 pixels and the place
    // along it (t from its first end).
    function under(px, py) {
      let best = null, bd = 36 * dpr * dpr;
      for (const m of markers) {
        const d = (m.x - px) ** 2 + (m.y - py) ** 2;
        if (d < bd) { bd = d; best = { e: m.e }; }
      }
      if (best) return best;
      const r = 8 * dpr;
      bd = r * r;
      for (const k of shown) {
        const { x, y, brk, box } = k;
        if (px < box[0] - r || px > box[2] + r || py < box[1] - r || py > box[3] + r) continue;
        for (let j = 0; j < k.n; j++) {
          let t = 0, d;
          if (brk[j]) {
            d = (x[j] - px) ** 2 + (y[j] - py) ** 2;
          } else {
            const dx = x[j] - x[j - 1], dy = y[j] - y[j - 1], l2 = dx * dx + dy * dy;
            t = l2 > 0 ? Math.max(0, Math.min(1, ((px - x[j - 1]) * dx + (py - y[j - 1]) * dy) / l2)) : 1;
            d = (x[j - 1] + t * dx - px) ** 2 + (y[j - 1] + t * dy - py) ** 2;
          }
          if (d < bd) { bd = d; best = { k, j, t }; }
        }
      }
      if (best) {
        const { k, j, t } = best, a = best.k.brk[j] ? j : j - 1;
        best.x = k.x[a] + (k.x[j] - k.x[a]) * t;
        best.y = k.y[a] + (k.y[j] - k.y[a]) * t;
      }
      return best;
    }
    // A curve's event at a place along a segment: its values interpolated
    // between the segment's grid points.
    function describeCurve(h) {
      const c = h.k.c, j = h.j, a = h.k.brk[j] ? j : j - 1, t = h.t;
      const at = (v, ia, ib) => v[ia] + (v[ib] - v[ia]) * t;
      const est = at(c.estimate, a, j);
      return "Hs    " + hkl(c.hs) + "   F " + fmt(c.fs, 5) + "\n" +
        "Hp-Hs " + hkl(c.hc) + "   F " + fmt(c.fc, 5) + "\n" +
        c.side + "   psi " + fixed(at(c.psi, a, j), 3) + " deg\n" +
        "E " + fmt(at(grid.energy, c.index[a], c.index[j]), 6) + " " + eUnit + "   \u03BB " +
        fmt(at(grid.lambda, c.index[a], c.index[j]), 7) + " \u00C5\n" +
        "estimate " + fmt(est, 4) + " cps (" + effect(est) + ")";
    }
    function describeEvent(e) {
      return "crossing of E " + fmt(e.energy, 6) + " " + eUnit + ", \u03BB " + fmt(e.lambda, 7) + " \u00C5\n" +
        "Hs    " + hkl(e.hs) + "   F " + fmt(e.fs, 5) + "\n" +
        "Hp-Hs " + hkl(e.hc) + "   F " + fmt(e.fc, 5) + "\n" +
        e.side + "   psi " + fixed(e.psi, 3) + " deg   FWHM " + fmt(e.fwhm, 4) + " deg\n" +
        "estimate " + fmt(e.estimate, 4) + " cps (" + effect(e.estimate) + ")\n" +
        "Ikorva " + fmt(e.ikorva, 5) + "  Iaufhe " + fmt(e.iaufhe, 5) + " cps";
    }

    // The plot: uPlot's axes, scales and box zoom; the lines drawn in its
    // draw hook. Its one series only spans the whole map.
    const range = (whole) => (u, a, b) => (a === null || b === null || !(b > a) ? whole : [a, b]);
    const u = new uPlot({
      width: width(), height: 560,
      title: "Event curves of the primary " + hkl(p.hkl) + ": psi against " + (byEnergy ? "energy" : "wavelength"),
      scales: { x: { time: false, range: range([psiLo, psiHi]) }, y: { auto: false, range: range([yLo, yHi]) } },
      axes: [{ label: "psi (degrees)" }, { label: byEnergy ? "E (" + eUnit + ")" : "\u03BB (\u00C5)", size: 70 }],
      series: [{}, { paths: () => null, points: { show: false } }],
      cursor: { drag: { x: true, y: true, uni: 25 }, points: { show: false }, bind: { dblclick: () => null } },
      legend: { show: false },
      hooks: { draw: [drawMap], ready: [(u) => wheelZoom(u, [["x", psiLo, psiHi], ["y", yLo, yHi]])] },
    }, [[psiLo, psiHi], [yLo, yHi]], $("map"));

    const whole = () => u.batch(() => { u.setScale("x", { min: psiLo, max: psiHi }); u.setScale("y", { min: yLo, max: yHi }); });
    u.over.addEventListener("dblclick", whole);
    $("reset-zoom").addEventListener("click", whole);
    for (const id of ["show-io", "show-oi", "min-cps"]) $(id).addEventListener("input", () => u.redraw(false, false));
    u.over.addEventListener("mousemove", (ev) => {
      const h = under(ev.offsetX * dpr + u.bbox.left, ev.offsetY * dpr + u.bbox.top);
      hovered = h && h.k ? h : null;
      drawOverlay(u);
      if (!h) { tip.hidden = true; return; }
      showTip(h.e ? describeEvent(h.e) : describeCurve(h), ev);
    });
    u.over.addEventListener("mouseleave", () => { tip.hidden = true; hovered = null; drawOverlay(u); });
    u.over.addEventListener("click", (ev) => {
      const h = under(ev.offsetX * dpr + u.bbox.left, ev.offsetY * dpr + u.bbox.top);
      if (h && h.e) select(h.e.id, true);
    });
    addEventListener("resize", () => u.setSize({ width: width(), height: 560 }));
    $("save-png").addEventListener("click", () => {
      const out = document.createElement("canvas");
      out.width = u.ctx.canvas.width; out.height = u.ctx.canvas.height;
      const ctx = out.getContext("2d");
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, out.width, out.height);
      ctx.drawImage(u.ctx.canvas, 0, 0);
      out.toBlob((blob) => download((deck.file || "korva-plan").replace(/^.*\//, "").replace(/\.[^.]*$/, "") + "-map.png", blob));
    });

    // The key: the colour scale in cps (ticks at the decades, and at 2 and 5
    // times them when the scale spans less than two), and the sides' lines.
    (function key() {
      const cv = $("colour-key"), Wk = 380, Hk = 34, L = 10, BW = 250;
      cv.width = Wk * dpr; cv.height = Hk * dpr;
      cv.style.width = Wk + "px"; cv.style.height = Hk + "px";
      const ctx = cv.getContext("2d");
      ctx.scale(dpr, dpr);
      for (let b = 0; b < NB; b++) { ctx.fillStyle = COLOURS[b]; ctx.fillRect(L + b * BW / NB, 4, BW / NB + 0.5, 12); }
      ctx.fillStyle = "#222";
      ctx.font = "11px system-ui, sans-serif";
      ctx.textAlign = "center";
      const steps = lgHi - lgLo < 2 ? [1, 2, 5] : [1];
      for (let d = Math.floor(lgLo); d <= Math.ceil(lgHi); d++) {
        for (const m of steps) {
          const lg = d + Math.log10(m);
          if (lg < lgLo - 1e-9 || lg > lgHi + 1e-9) continue;
          const x = L + (lg - lgLo) / (lgHi - lgLo) * BW;
          ctx.fillRect(x - 0.5, 16, 1, 4);
          ctx.fillText(fmt(Math.pow(10, lg), 3), x, 32);
        }
      }
      ctx.textAlign = "left";
      ctx.fillText("|estimate| (cps)", L + BW + 10, 14);
      const sample = (dash) => '<svg width="36" height="8"><line x1="0" y1="4" x2="36" y2="4" stroke="#355f8d" stroke-width="2"' +
        (dash ? ' stroke-dasharray="5 3"' : "") + "/></svg>";
      $("side-key").innerHTML = sample(false) + "i-o" + sample(true) + "o-i" +
        '<svg width="36" height="8"><line x1="0" y1="4" x2="36" y2="4" stroke="#c0392b" stroke-dasharray="8 3 2 3"/></svg>' +
        "energy asked for (--at), \u25CB its crossings";
    })();

    // The crossings table.
    const columns = [
      ["E (" + eUnit + ")", (e) => fmt(e.energy, 6), (e) => e.energy],
      ["\u03BB (\u00C5)", (e) => fmt(e.lambda, 7), (e) => e.lambda],
      ["Hs", (e) => hkl(e.hs), null],
      ["Hp-Hs", (e) => hkl(e.hc), null],
      ["side", (e) => e.side, null],
      ["psi (deg)", (e) => fixed(e.psi, 3), (e) => e.psi],
      ["estimate (cps)", (e) => fmt(e.estimate, 5), (e) => e.estimate],
      ["Ikorva", (e) => fmt(e.ikorva, 5), (e) => e.ikorva],
      ["Iaufhe", (e) => fmt(e.iaufhe, 5), (e) => e.iaufhe],
      ["FWHM (deg)", (e) => fmt(e.fwhm, 4), (e) => e.fwhm],
      ["Fs", (e) => fmt(e.fs, 5), (e) => e.fs],
      ["Fc", (e) => fmt(e.fc, 5), (e) => e.fc],
    ];
    const tbody = $("crossings").tBodies[0];
    const fill = sortable($("crossings"), columns, (e, cells) => '<tr data-event="' + e.id + '"' +
      (e.id === selected ? ' class="selected"' : "") + ">" + cells.map((c) => "<td>" + c + "</td>").join("") + "</tr>");
    const words = (e) => columns.map((c) => c[1](e)).join("  ");
    function filter() {
      const q = $("crossings-filter").value.trim().toLowerCase();
      const rows = events.filter((e) => !q || words(e).toLowerCase().includes(q));
      fill(rows);
      $("crossings-shown").textContent = (R.crossings || []).length ? rows.length + " of " + events.length + " events"
        : "no energies asked for (--at)";
    }
    $("crossings-filter").addEventListener("input", filter);
    tbody.addEventListener("click", (ev) => {
      const tr = ev.target.closest("tr");
      if (tr) select(Number(tr.dataset.event), false);
    });
    // Selects a crossing event: its row marked, its marker ringed and its
    // curve drawn over the others; the whole map shown when it is out of view.
    function select(id, fromPlot) {
      selected = id;
      for (const tr of tbody.querySelectorAll("tr.selected")) tr.classList.remove("selected");
      const row = tbody.querySelector('tr[data-event="' + id + '"]');
      if (row) { row.classList.add("selected"); if (fromPlot) row.scrollIntoView({ block: "nearest" }); }
      if (!markers.some((m) => m.e.id === id)) whole(); else drawOverlay(u);
    }
    filter();

    const energies = grid.energy.length;
    runFacts.push(
      ["primary", hkl(p.hkl) + ", d " + fmt(p.d, 6) + " \u00C5, F " + fmt(p.f, 5)],
      ["psi range (deg)", psiLo + " to " + psiHi],
      ["energies (" + eUnit + ")", fmt(Math.min(...grid.energy), 6) + " to " + fmt(Math.max(...grid.energy), 6) + ", " + energies + " step" + (energies === 1 ? "" : "s")],
      ["wavelengths (\u00C5)", fmt(Math.min(...grid.lambda), 7) + " to " + fmt(Math.max(...grid.lambda), 7)],
      ["vertical axis", byEnergy ? "energy (" + eUnit + ")" : "wavelength (\u00C5)"],
      ["threshold", (R.threshold_percent ? fmt(R.threshold, 4) + " % of the primary's intensity" : fmt(R.threshold, 5) + " cps") +
        " (curves wholly below it left out)"],
      ["points left out", R.left_out ? R.left_out + " (without a structure factor or a finite estimate)" : ""],
      ["curves", K.length + " (" + K.filter((k) => k.io).length + " i-o, " + K.filter((k) => !k.io).length + " o-i), " +
        K.reduce((t, k) => t + k.n, 0) + " points drawn"],
      ["drawn", !R.drawn ? "" : (R.drawn.kept_curves < R.drawn.curves
        ? "the " + R.drawn.kept_curves + " strongest of " + R.drawn.curves + " curves (peak from " + fmt(R.drawn.weakest_kept, 4) + " cps)"
        : "all " + R.drawn.curves + " curves") + ", each within " + fmt(R.drawn.psi_tolerance, 3) + " deg of its " +
        R.drawn.points + " points (the CSV table has them all)"],
      ["strongest point (cps)", fmt(hi, 5)],
      ["crossings", (R.crossings || []).map((x) => fmt(x.energy, 6) + " " + eUnit + ": " + (x.reached === false ? "the primary does not reflect it"
        : x.events.length + " events" + (x.primary_intensity !== undefined ? ", primary " + fmt(x.primary_intensity, 5) + " cps" : ""))).join("; ") ||
        "none asked for"]);
    facts("run", runFacts);
    $("subtitle").textContent = "Primary " + hkl(p.hkl) + ", " + deck.radiation + " (" + deck.kind + "): " +
      K.length + " event curves from " + fmt(Math.min(...grid.energy), 6) + " to " + fmt(Math.max(...grid.energy), 6) +
      " " + eUnit + ", psi " + psiLo + " to " + psiHi + " degrees; korva-plan " + R.version;

    // For scripts and the browser tests: the plot, the curves drawn with
    // their points in view (client pixels, and the grid step of each), the
    // crossing markers, the ranges shown and the colour scale.
    const client = (x, y) => {
      const r = u.over.getBoundingClientRect();
      return [r.left + (x - u.bbox.left) / dpr, r.top + (y - u.bbox.top) / dpr];
    };
    const inView = (x, y) => x >= u.bbox.left - 1 && x <= u.bbox.left + u.bbox.width + 1 &&
      y >= u.bbox.top - 1 && y <= u.bbox.top + u.bbox.height + 1;
    Object.assign(api, {
      plot: () => u,
      curves: () => shown.map((k) => {
        const pieces = [];
        let piece = null;
        for (let j = 0; j < k.n; j++) {
          if (k.brk[j] || !inView(k.x[j], k.y[j])) piece = null;
          if (!inView(k.x[j], k.y[j])) continue;
          if (!piece) pieces.push(piece = []);
          piece.push([...client(k.x[j], k.y[j]), k.c.index[j]]);
        }
        return { curve: k.i, hs: k.c.hs, hc: k.c.hc, side: k.c.side, pieces };
      }),
      markers: () => markers.map((m) => { const [x, y] = client(m.x, m.y); return { id: m.e.id, clientX: x, clientY: y }; }),
      events,
      zoom: zoomer(u),
      psiRange: () => [u.scales.x.min, u.scales.x.max],
      yRange: () => [u.scales.y.min, u.scales.y.max],
      colourScale: () => ({ lo, hi, bins: NB }),
      select: (id) => select(id, false),
    });
  }

  // =====================================================================
  // windows: a row per reflection with its free psi windows.

  function windowsPage() {
    $("windows-view").hidden = false;
    const span = psiHi - psiLo, refl = R.reflections || [];
    const rows = refl.map((r, id) => Object.assign({}, r, { id, text: hkl(r.hkl), compact: r.hkl.join("") }));
    const usable = (r) => r.status === "ok";
    // A window within the range: one that wraps (to beyond the range's end,
    // or from before its start) in two, at the range's ends.
    const pieces = (w) => (w[1] > psiHi ? [[w[0], psiHi], [psiLo, w[1] - span]]
      : w[0] < psiLo ? [[psiLo, w[1]], [w[0] + span, psiHi]] : [w]);
    const thr = R.threshold;
    const thrText = thr.percent ? fmt(thr.value, 4) + " % of each reflection's primary intensity" : fmt(thr.value, 5) + " cps";

    // The bar: the psi range from left to right (one unit a degree), the
    // free windows green, a tick at each blocking event.
    function bar(r) {
      if (!usable(r)) return "";
      const ticks = [[], []];
      for (const [psi, e] of r.blocking) ticks[e < 0 ? 1 : 0].push("M" + fmt(psi - psiLo, 7) + " 0v10");
      return '<svg class="bar" viewBox="0 0 ' + span + ' 10" preserveAspectRatio="none"><title>' +
        (r.windows.length ? "free: " + r.windows.map((w) => fixed(w[0], 2) + " to " + fixed(w[1], 2)).join(", ") : "nothing free") +
        '</title><rect class="turn" width="' + span + '" height="10"/>' +
        r.windows.flatMap(pieces).map((w) => '<rect class="free" x="' + (w[0] - psiLo) + '" width="' + (w[1] - w[0]) + '" height="10"/>').join("") +
        ticks.map((t, s) => (t.length ? '<path class="' + (s ? "takes" : "adds") + '" vector-effect="non-scaling-stroke" d="' + t.join("") + '"/>' : "")).join("") +
        "</svg>";
    }
    // The widest free window, or where the least is in the way, or why the
    // reflection is not usable (two columns).
    const widest = (r) => (!usable(r) ? null : r.widest);
    const columns = [
      ["#", (r) => r.id + 1, (r) => r.id],
      ["hkl", (r) => r.text, null],
      ["d (\u00C5)", (r) => fmt(r.d, 5), (r) => r.d],
      ["F", (r) => fmt(r.f, 4), (r) => r.f],
      ["I primary (cps)", (r) => fmt(r.primary_intensity, 4), (r) => r.primary_intensity],
      ["threshold (cps)", (r) => fmt(r.threshold, 4), (r) => r.threshold],
      ["events", (r) => (usable(r) ? r.events : ""), (r) => r.events],
      ["free (deg)", (r) => (usable(r) ? fixed(r.free, 2) : ""), (r) => r.free],
      ["widest: centre (deg)", (r) => (widest(r) ? fixed(r.widest.centre, 2) : ""), (r) => (widest(r) ? r.widest.centre : null)],
      ["width (deg)", (r) => (widest(r) ? fixed(r.widest.width, 2) : ""), (r) => (widest(r) ? r.widest.width : null)],
      ["free windows over psi " + psiLo + " to " + psiHi, bar, (r) => r.free],
    ];
    const tbody = $("windows").tBodies[0];
    let selected = null;
    const fill = sortable($("windows"), columns, (r, cells) => {
      const cls = [r.id === selected ? "selected" : "", usable(r) ? "" : "unusable"].join(" ").trim();
      let mid = "<td>" + cells[8] + "</td><td>" + cells[9] + "</td>";
      if (!usable(r)) mid = '<td colspan="2" class="text">' + esc(r.status) + "</td>";
      else if (!r.widest) {
        mid = '<td colspan="2" class="text">none free: least at psi ' + (r.least ? fixed(r.least.psi, 2) +
          " (estimate " + fmt(r.least.estimate, 4) + " cps)" : "") + "</td>";
      }
      return '<tr data-row="' + r.id + '"' + (cls ? ' class="' + cls + '"' : "") + ">" +
        cells.slice(0, 8).map((c, i) => "<td" + (i === 1 ? ' class="text"' : "") + ">" + c + "</td>").join("") +
        mid + "<td>" + cells[10] + "</td></tr>";
    });
    // The filter: the hkl as text ("2 2 0", "-1 1 3"), or without blanks ("220").
    function filter() {
      const q = $("windows-filter").value.trim().replace(/\s+/g, " ");
      const shown = rows.filter((r) => !q || r.text.includes(q) || (!q.includes(" ") && r.compact.includes(q)));
      fill(shown);
      $("windows-shown").textContent = shown.length + " of " + rows.length + " reflections";
    }
    $("windows-filter").addEventListener("input", filter);
    tbody.addEventListener("click", (ev) => {
      const tr = ev.target.closest("tr");
      if (tr) select(Number(tr.dataset.row));
    });

    // The plot of the selected reflection: a stem at each blocking event up
    // to its |estimate| (logarithmic), the free windows shaded, the threshold
    // dashed.
    let plot = null, stems = [];
    function drawDetail(u) {
      const t0 = performance.now();
      const r = rows[selected], ctx = u.ctx, L = u.bbox.left, T = u.bbox.top, W = u.bbox.width, H = u.bbox.height;
      const X = (v) => u.valToPos(v, "x", true), Y = (v) => u.valToPos(v, "y", true);
      ctx.save();
      ctx.beginPath(); ctx.rect(L, T, W, H); ctx.clip();
      ctx.fillStyle = "rgba(92,184,92,0.3)";
      for (const w of r.windows.flatMap(pieces)) ctx.fillRect(X(w[0]), T, X(w[1]) - X(w[0]), H);
      if (r.threshold > 0) {
        ctx.strokeStyle = "#555"; ctx.lineWidth = dpr; ctx.setLineDash([5 * dpr, 3 * dpr]);
        ctx.beginPath(); ctx.moveTo(L, Y(r.threshold)); ctx.lineTo(L + W, Y(r.threshold)); ctx.stroke();
        ctx.setLineDash([]);
      }
      stems = [];
      ctx.lineWidth = 1.5 * dpr;
      for (const [psi, e] of r.blocking) {
        const x = X(psi), y = Y(Math.max(Math.abs(e), u.scales.y.min));
        if (x < L - 2 || x > L + W + 2) continue;
        ctx.strokeStyle = ctx.fillStyle = e < 0 ? "#1f5fbf" : "#a01818";
        ctx.beginPath(); ctx.moveTo(x, T + H); ctx.lineTo(x, y); ctx.stroke();
        ctx.beginPath(); ctx.arc(x, y, 2.5 * dpr, 0, 2 * Math.PI); ctx.fill();
        stems.push({ psi, e, x, y });
      }
      ctx.restore();
      drawn(t0);
    }
    function makeDetail() {
      if (plot) plot.destroy();
      const r = rows[selected];
      const a = r.blocking.map((b) => Math.abs(b[1])).filter((v) => v > 0);
      const top = Math.max(r.threshold || 0, ...a, 1e-3) * 3;
      const bottom = Math.min(r.threshold > 0 ? r.threshold : Infinity, ...a, top / 30) / 3;
      plot = new uPlot({
        width: width(), height: 260,
        title: hkl(r.hkl) + ": " + r.events + " events at or above " + fmt(r.threshold, 4) + " cps, " + fixed(r.free, 2) + " degrees free",
        scales: { x: { time: false, range: (u, lo, hi) => (lo === null || !(hi > lo) ? [psiLo, psiHi] : [lo, hi]) },
          y: { auto: false, distr: 3, log: 10, range: () => [bottom, top] } },
        axes: [{ label: "psi (degrees)" }, { label: "|estimate| (cps)", size: 70, values: (u, v) => v.map((x) => fmt(x, 3)) }],
        series: [{}, { paths: () => null, points: { show: false } }],
        cursor: { drag: { x: true, y: false }, points: { show: false } },
        legend: { show: false },
        hooks: { draw: [drawDetail], ready: [(u) => wheelZoom(u, [["x", psiLo, psiHi]])] },
      }, [[psiLo, psiHi], [bottom, top]], $("detail"));
      plot.over.addEventListener("mousemove", (ev) => {
        const px = ev.offsetX * dpr + plot.bbox.left, py = ev.offsetY * dpr + plot.bbox.top;
        let best = null, bd = 36 * dpr * dpr;
        for (const s of stems) {  // the nearest stem top, or a stem within 3 pixels
          const d = Math.abs(s.x - px) < 3 * dpr && py >= s.y ? 0 : (s.x - px) ** 2 + (s.y - py) ** 2;
          if (d < bd) { bd = d; best = s; }
        }
        if (!best) { tip.hidden = true; return; }
        showTip(hkl(r.hkl) + "  event at psi " + fixed(best.psi, 3) + " deg\nestimate " + fmt(best.e, 4) + " cps (" + effect(best.e) + ")", ev);
      });
      plot.over.addEventListener("mouseleave", () => { tip.hidden = true; });
    }
    // Selects a reflection: its row marked, its plot drawn.
    function select(id) {
      if (!rows[id] || !usable(rows[id])) return;
      selected = id;
      for (const tr of tbody.querySelectorAll("tr.selected")) tr.classList.remove("selected");
      const row = tbody.querySelector('tr[data-row="' + id + '"]');
      if (row) row.classList.add("selected");
      makeDetail();
    }
    addEventListener("resize", () => plot && plot.setSize({ width: width(), height: 260 }));

    filter();
    const first = rows.find((r) => usable(r) && r.blocking.length) || rows.find(usable);
    if (first) select(first.id);

    const ok = rows.filter(usable);
    runFacts.push(
      ["threshold", thrText],
      ["width (deg)", fmt(R.width, 4) + " on either side of an event"],
      ["psi range (deg)", psiLo + " to " + psiHi],
      ["reflections from", !R.reflections_from ? "" : R.reflections_from.hkl_file ? esc(R.reflections_from.hkl_file)
        : "d \u2265 " + fmt(R.reflections_from.dmin, 5) + " \u00C5, one of each set equivalent in the Laue group" +
          (R.reflections_from.beyond ? " (" + R.reflections_from.beyond + " more beyond the wavelength's reach)" : "")],
      ["reflections", rows.length + ": " + ok.filter((r) => r.widest).length + " with a free window, " +
        ok.filter((r) => !r.widest).length + " with none, " + (rows.length - ok.length) + " not usable"]);
    facts("run", runFacts);
    $("subtitle").textContent = rows.length + " reflections, " + deck.radiation + " (" + deck.kind +
      "): psi free of events at or above " + thrText + "; korva-plan " + R.version;

    // For scripts and the browser tests: the rows shown in table order, the
    // selected one and its plot.
    Object.assign(api, {
      plot: () => plot,
      rows: () => [...tbody.rows].map((tr) => Number(tr.dataset.row)),
      selected: () => selected,
      select,
      psiRange: () => (plot ? [plot.scales.x.min, plot.scales.x.max] : null),
      zoom: (a, b) => (plot ? zoomer(plot)(a, b) : Promise.resolve(0)),
    });
  }


  api.timings.scriptMs = performance.now() - started;
  api.ready = new Promise((resolve) => requestAnimationFrame(() => {
    api.timings.firstDrawMs = performance.now() - started;
    resolve();
  }));
  window.korvaPlan = api;
})();

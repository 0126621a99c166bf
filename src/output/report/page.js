// What the pages of korva and korva-plan share: numbers and words as text,
// the tables of facts, sorting by a table's headings, the width of the plots
// and the saving of a file.
// Written into each page before its own script, as window.korvaPage.
(function () {
  "use strict";

  // A value for people: `digits` significant digits, no trailing zeros.
  function fmt(v, digits) {
    if (v === null || v === undefined) return "";
    if (typeof v !== "number") return String(v);
    if (v === 0) return "0";
    const a = Math.abs(v);
    if (a >= 1e6 || a < 1e-4) return v.toExponential(Math.max(0, (digits || 4) - 1));
    return String(Number(v.toPrecision(digits || 4)));
  }
  const fixed = (v, d) => (v === null || v === undefined ? "" : v.toFixed(d));
  const hkl = (h) => h.join(" ");
  const esc = (s) => String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

  // The rows [heading, html] with a value, as the table of the element id.
  function facts(id, rows) {
    document.getElementById(id).innerHTML =
      rows.filter((r) => r[1] !== null && r[1] !== undefined && r[1] !== "")
        .map((r) => "<tr><th>" + r[0] + "</th><td>" + r[1] + "</td></tr>").join("");
  }

  // The width of a plot in CSS pixels.
  const width = () => Math.max(600, Math.min(1600, document.body.clientWidth - 10));

  // Saves a blob as the file `name`.
  function download(name, blob) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(() => { URL.revokeObjectURL(a.href); a.remove(); }, 0);
  }

  // Sorting by a click on a table's heading (th data-column): descending
  // first, reversed by a second click, the heading marked (aria-sort);
  // sorted(column, descending) refills the table.
  function sortingHeads(thead, sorted) {
    let by = null, descending = true;
    thead.addEventListener("click", (ev) => {
      const th = ev.target.closest("th");
      if (!th) return;
      const i = Number(th.dataset.column);
      descending = by === i ? !descending : true;
      by = i;
      for (const o of thead.querySelectorAll("th")) o.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", descending ? "descending" : "ascending");
      sorted(by, descending);
    });
  }

  window.korvaPage = { fmt, fixed, hkl, esc, facts, width, download, sortingHeads };
})();

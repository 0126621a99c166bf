// Debian's chromium for the report's browser tests and pictures, driven by
// playwright-core: taken from PATH, or from KORVA_CHROMIUM; started headless,
// with nothing of its own fetched.
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

export function findChromium() {
  if (process.env.KORVA_CHROMIUM) return process.env.KORVA_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("chromium was not found on PATH (Debian: apt-get install chromium; " +
    "tests/run-all installs it) and KORVA_CHROMIUM is not set");
}

export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--no-first-run", "--disable-quic"],
  });
}

// Opens the page `file` in a fresh context of the browser and waits until
// the page's `ready` (window[api].ready) has resolved; what the page reports
// as errors, and anything it fetches from elsewhere, is recorded in errors.
export async function openPage(browser, file, api, downloads = false) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 },
    acceptDownloads: downloads });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => {
    if (!r.url().startsWith("file:") && !r.url().startsWith("blob:")) errors.push("fetched " + r.url());
  });
  await page.goto("file://" + file);
  await page.evaluate((name) => window[name].ready, api);
  return { page, errors, context };
}

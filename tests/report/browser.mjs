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

// The web player's figures, side by side in one run (scripts/bench runs this after building build-web/):
//   web_transfer: the page's transfer (WebAssembly, script, page, bundled show) gzip-compressed, against 15 MB
//   web_pass_60s: passing 60 s of the bundled show without drawing (start-time=60&frames=1), the page's time
//                 against the native player's
// Usage: node bench/web_figures.mjs [NATIVE_PLAYER]   (default build-release/bin/kyrel)
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, extname, normalize, resolve } from 'node:path';
import { createRequire } from 'node:module';

const root = new URL('..', import.meta.url).pathname;
const site = join(root, 'build-web');
const native = resolve(process.argv[2] || join(root, 'build-release/bin/kyrel'));
const require = createRequire(join(root, 'tests/web/package.json'));
const puppeteer = require('puppeteer-core');

// "name: RATIO (goal <= X) ok|MISS  [ours A, reference B]", as the native benchmarks print their figures.
function line(name, ours, reference, goal, unit) {
  const ratio = ours / reference;
  const ok = Number.isFinite(ratio) && ratio > 0 && ratio <= goal;
  console.log(`${name}: ${ratio.toFixed(3)} (goal <= ${goal.toFixed(2)}) ${ok ? 'ok' : 'MISS'}  ` +
              `[ours ${ours.toFixed(3)} ${unit}, reference ${reference.toFixed(3)} ${unit}]`);
  return ok;
}

let ok = true;
const transfer = ['kyrel.wasm', 'kyrel.js', 'show.pak', 'index.html']
  .map((name) => gzipSync(readFileSync(join(site, name)), { level: 6 }).length)
  .reduce((a, b) => a + b, 0);
// Against the goal itself: 15 MB.
ok = line('web_transfer', transfer / 1e6, 15, 1, 'MB') && ok;

// The native player passing the minute, best of three.
const work = mkdtempSync(join(tmpdir(), 'kyrel-web-bench-'));
let nativeSeconds = Infinity;
for (let round = 0; round < 3; ++round) {
  const start = process.hrtime.bigint();
  const result = spawnSync(native, ['--headless', '--quiet', '--start-time', '60', '--frames', '1'], { cwd: work });
  if (result.status !== 0) throw new Error('the native player failed: ' + (result.error ? result.error.message : result.stderr));
  nativeSeconds = Math.min(nativeSeconds, Number(process.hrtime.bigint() - start) / 1e9);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  let path = new URL(request.url, 'http://x').pathname;
  if (path === '/') path = '/index.html';
  try {
    const body = readFileSync(join(site, normalize(path)));
    response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream' }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, pipe: true,
  userDataDir: join(work, 'profile'),
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--disable-gpu', '--disable-quic',
         '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
// The page's time from the start click to its verdict, the program already loaded; best of three.
let pageSeconds = Infinity;
try {
  for (let round = 0; round < 3; ++round) {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?start-time=60&frames=1&quiet`);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Click to start',
                               { timeout: 120000 });
    const start = process.hrtime.bigint();
    await page.click('#overlay');
    await page.waitForFunction(() => document.title.startsWith('kyrel: '), { timeout: 300000, polling: 20 });
    const title = await page.title();
    if (title !== 'kyrel: done') throw new Error('the page ended in ' + title);
    pageSeconds = Math.min(pageSeconds, Number(process.hrtime.bigint() - start) / 1e9);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
ok = line('web_pass_60s', pageSeconds, nativeSeconds, 2, 's') && ok;
process.exit(ok ? 0 : 1);

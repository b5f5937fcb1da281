// The web player in headless Chromium (Debian's chromium, software WebGL 2): its pictures against the native
// player's, its error reports, and a whole show without a page error.
//   node --test tests/web/   (after scripts/web; build/bin/kyrel makes the reference pictures)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const root = new URL('../..', import.meta.url).pathname;
const site = join(root, 'build-web');
const player = join(root, 'build/bin/kyrel');
const work = mkdtempSync(join(tmpdir(), 'kyrel-web-test-'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };

// Addresses of the test server besides build-web/: a pak that is not one, and the native pictures.
const extra = {
  '/broken.pak': () => Buffer.from('This is not a pak archive, only text in its place.\n'),
};

let server;
let browser;
let base;

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), 'build-web/ is not built: run scripts/web');
  server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (path === '/') path = '/index.html';
    let body = null;
    if (extra[path]) body = extra[path]();
    else if (path.startsWith('/native/')) body = readOrNull(join(work, normalize(path.slice(8)).replace(/^(\.\.\/)+/, '')));
    else body = readOrNull(join(site, normalize(path)));
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    pipe: true,
    // The whole-show test waits up to ten minutes for the title; DevTools calls must outlast that wait.
    protocolTimeout: 900000,
    userDataDir: join(work, 'profile'),
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--disable-gpu', '--disable-quic',
           '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  rmSync(work, { recursive: true, force: true });
});

function readOrNull(path) {
  try { return readFileSync(path); } catch { return null; }
}

// Opens the page with the query, starts the show as a viewer would (a click), and waits for the title's verdict.
async function play(query, timeoutMs = 120000, prepare = null) {
  const page = await browser.newPage();
  if (prepare) await page.evaluateOnNewDocument(prepare);
  const problems = [];
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push('console: ' + message.text()); });
  await page.goto(base + '?' + query);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Click to start' ||
                                   document.title.startsWith('kyrel: '), { timeout: timeoutMs });
  if (!(await page.title()).startsWith('kyrel: ')) await page.click('#overlay');
  await page.waitForFunction(() => document.title.startsWith('kyrel: '), { timeout: timeoutMs });
  return { page, title: await page.title(), problems };
}

test('a missing or broken pak ends in the player\'s error report', async () => {
  for (const show of ['missing.pak', 'broken.pak']) {
    const { page, title } = await play('frames=1&show=' + show);
    assert.match(title, /^kyrel: error: .*DefaultConfig\.xml/, show);
    assert.ok(await page.$eval('#report', (report) => !report.hidden && report.textContent.length > 0), show);
    await page.close();
  }
});

test('a pak dropped onto the page plays in place of the show', async () => {
  const { page, title } = await play('frames=1&show=missing.pak');
  assert.match(title, /^kyrel: error: /);
  // What a viewer's drop hands the page: the bundled show's pak as a file.
  await page.evaluate(async () => {
    const bytes = await (await fetch('show.pak')).arrayBuffer();
    const files = new DataTransfer();
    files.items.add(new File([bytes], 'dropped.pak'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: files, cancelable: true }));
  });
  // The new run: the title cleared, the overlay back, waiting for the viewer.
  await page.waitForFunction(() => document.title === 'kyrel' && !document.getElementById('overlay').hidden &&
                                   document.getElementById('status').textContent === 'Click to start');
  assert.ok(await page.$eval('#report', (report) => report.hidden), 'the earlier report is cleared');
  await page.click('#overlay');
  await page.waitForFunction(() => document.title.startsWith('kyrel: '), { timeout: 120000 });
  assert.equal(await page.title(), 'kyrel: done');
  await page.close();
});

test('the music plays through Web Audio once the viewer clicks', async () => {
  // Counts what the page hands Web Audio: the samples of every buffer it starts, and the contexts' states.
  const listen = () => {
    window.heard = { loudest: 0, buffers: 0, contexts: [] };
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      if (this.buffer) {
        ++window.heard.buffers;
        for (let c = 0; c < this.buffer.numberOfChannels; ++c) {
          for (const sample of this.buffer.getChannelData(c)) {
            window.heard.loudest = Math.max(window.heard.loudest, Math.abs(sample));
          }
        }
      }
      return start.apply(this, args);
    };
    const Context = window.AudioContext;
    window.AudioContext = function (...args) {
      const context = new Context(...args);
      window.heard.contexts.push(context);
      return context;
    };
    window.AudioContext.prototype = Context.prototype;
  };
  // Two seconds of the show where its music is loud, in real time.
  const { page, title, problems } = await play('frames=50&start-time=20&quiet', 120000, listen);
  assert.equal(title, 'kyrel: done');
  assert.deepEqual(problems, []);
  const heard = await page.evaluate(() => ({ loudest: window.heard.loudest, buffers: window.heard.buffers,
                                             states: window.heard.contexts.map((context) => context.state) }));
  assert.ok(heard.states.includes('running'), `audio contexts: ${heard.states}`);
  assert.ok(heard.buffers > 0 && heard.loudest > 0.01, `${heard.buffers} buffers, loudest sample ${heard.loudest}`);
  await page.close();
});

test('keys reach the player: Escape ends the show', async () => {
  const page = await browser.newPage();
  await page.goto(base + '?quiet');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Click to start');
  await page.click('#overlay');
  // Playing: a few frames drawn, nothing ended yet.
  await page.waitForFunction(() => document.getElementById('overlay').hidden && document.title === 'kyrel');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await page.title(), 'kyrel');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.title.startsWith('kyrel: '), { timeout: 60000 });
  assert.equal(await page.title(), 'kyrel: done');
  await page.close();
});

// The native player's picture of the same moment, as the page's server hands it out.
function nativePicture(name, args) {
  const result = spawnSync(player, ['--headless', '--quiet', '--renderer', 'gles', '--mode', '640x480x32',
                                    '--screenshot', join(work, name),
                                    ...args], { cwd: work, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return base + 'native/' + name;
}

test('the page draws what the native player draws at the same moments', async () => {
  const moments = [['fps=25&frames=1&start-time=3', ['--fps', '25', '--frames', '1', '--start-time', '3']],
                   ['fps=25&frames=1&start-time=41', ['--fps', '25', '--frames', '1', '--start-time', '41']],
                   ['fps=25&frames=5&start-part=3&start-time=2',
                    ['--fps', '25', '--frames', '5', '--start-part', '3', '--start-time', '2']]];
  for (const [index, [query, args]] of moments.entries()) {
    const reference = nativePicture(`moment${index}.png`, [...args, '--seed', '7']);
    const { page, title, problems } = await play(query + '&seed=7&mode=640x480');
    assert.equal(title, 'kyrel: done', query);
    assert.deepEqual(problems, [], query);
    const difference = await page.evaluate(async (address) => {
      const picture = new Image();
      picture.src = address;
      await picture.decode();
      const pixels = (source) => {
        const canvas = document.createElement('canvas');
        canvas.width = picture.width;
        canvas.height = picture.height;
        const context = canvas.getContext('2d');
        context.drawImage(source, 0, 0, canvas.width, canvas.height);
        return context.getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const want = pixels(picture);
      const got = pixels(document.getElementById('canvas'));
      const sums = [0, 0, 0];
      let off = 0;
      for (let i = 0; i < want.length; i += 4) {
        let worst = 0;
        for (let c = 0; c < 3; ++c) {
          const d = Math.abs(want[i + c] - got[i + c]);
          sums[c] += d;
          worst = Math.max(worst, d);
        }
        if (worst > 8) ++off;
      }
      const count = want.length / 4;
      return { means: sums.map((sum) => sum / count), offShare: off / count };
    }, reference);
    for (const [channel, mean] of difference.means.entries()) {
      assert.ok(mean <= 3, `${query}: mean difference ${mean} in ${['red', 'green', 'blue'][channel]}`);
    }
    assert.ok(difference.offShare < 0.03, `${query}: ${difference.offShare * 100}% of the pixels off by more than 8`);
    await page.close();
  }
});

test('the whole bundled show plays at fps=25 without a page error', async () => {
  // Every frame of the show is drawn; a small back buffer keeps the software rasteriser's share short.
  const { page, title, problems } = await play('fps=25&mode=320x240&quiet', 600000);
  assert.equal(title, 'kyrel: done');
  assert.deepEqual(problems, []);
  await page.close();
});

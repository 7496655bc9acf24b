// The page's figures in headless chromium: the work of the page idle at two prompts and during the
// answer countdown, and the size of what a visitor downloads. One JSON record per figure.
//
//   node web_bench.mjs SITE_DIR
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import {launch, serve, waitForScreen} from '../tests/web/browser.mjs';

const site = process.argv[2];
const row = (text, n) => text.split('\n')[n - 1] || '';
const emit = (figure, measured, goal, passed) =>
  console.log(JSON.stringify({figure, measured, goal, passed}));

const server = await serve(site);
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  const session = await page.target().createCDPSession();
  await session.send('Performance.enable');
  const browserSession = await chromium.browser.target().createCDPSession();

  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const rendererCpu = async () => {
    const info = await browserSession.send('SystemInfo.getProcessInfo');
    return info.processInfo.filter((p) => p.type === 'renderer')
        .reduce((sum, p) => sum + p.cpuTime, 0);
  };
  const counters = () => page.evaluate(() => ({sleeps: window.quillmar.sleeps,
                                               presents: window.quillmar.presents}));
  // The page's work over `seconds`: its main thread's tasks, the renderer's whole CPU (the
  // compositor's blinking included), and the waits and pictures of the program.
  async function measure(seconds) {
    const [task0, cpu0, c0] = [await metric('TaskDuration'), await rendererCpu(), await counters()];
    const start = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const wall = (Date.now() - start) / 1000;
    const [task1, cpu1, c1] = [await metric('TaskDuration'), await rendererCpu(), await counters()];
    return {tasks: 100 * (task1 - task0) / wall, cpu: 100 * (cpu1 - cpu0) / wall,
            sleeps: (c1.sleeps - c0.sleeps) / wall, presents: (c1.presents - c0.presents) / wall};
  }
  const press = (code, key) => page.evaluate((code, key) => window.dispatchEvent(
      new KeyboardEvent('keydown', {code, key, bubbles: true, cancelable: true})), code, key);
  const settle = () => new Promise((r) => setTimeout(r, 1500));
  const describe = (m) => `${m.tasks.toFixed(3)}% of a core in the page's tasks ` +
      `(renderer ${m.cpu.toFixed(2)}%), ${m.sleeps.toFixed(1)} waits/s, ` +
      `${m.presents.toFixed(1)} pictures/s`;

  await page.goto(server.url + '?words=P:ANN');
  await waitForScreen(page, (t) => row(t, 24).includes('Press any key to start'), 'the title', 60000);
  await settle();
  const title = await measure(10);
  emit('Page idle at the title (10 s, headless chromium)', describe(title), '< 0.1% of a core',
       title.tasks < 0.1);

  await press('Space', ' ');
  await waitForScreen(page, (t) => row(t, 3).includes('(Y/N)?'), 'the sound question', 30000);
  await settle();
  const question = await measure(10);
  emit('Page idle at the sound question (10 s)', describe(question),
       '< 0.1% of a core', question.tasks < 0.1);

  await press('KeyN', 'n');
  await waitForScreen(page, (t) => row(t, 3).includes('start spinner'), 'the turn prompt', 30000);
  await settle();
  await press('Space', ' ');
  await waitForScreen(page, (t) => row(t, 3).includes('stop spinner'), 'the spinner', 30000);
  await press('Space', ' ');
  await page.waitForFunction(() => window.quillmar.screenBytes[(21 * 80 + 9) * 2] === 219,
                             {timeout: 30000, polling: 20});
  const countdown = await measure(5);
  emit('Page during the answer countdown (5 s)', describe(countdown), '-', null);

  const size = (name) => {
    const bytes = readFileSync(join(site, name));
    return {raw: bytes.length, gzip: gzipSync(bytes, {level: 9}).length};
  };
  const wasm = size('quillmar.wasm');
  emit('Page download: quillmar.wasm', `${(wasm.gzip / 1024).toFixed(0)} KB gzipped ` +
       `(${(wasm.raw / 1024).toFixed(0)} KB)`, '-', null);
  const all = ['index.html', 'quillmar-page.js', 'quillmar-audio.js', 'quillmar.js',
               'quillmar.wasm', 'quillmar.data'].map(size);
  emit('Page download: everything for the first visit',
       `${(all.reduce((s, f) => s + f.gzip, 0) / 1024).toFixed(0)} KB gzipped ` +
       `(${(all.reduce((s, f) => s + f.raw, 0) / 1024).toFixed(0)} KB)`, '-', null);
} finally {
  await chromium.close();
  server.close();
}

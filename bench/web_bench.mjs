// The page's figures in headless chromium: the work of the page idle at two prompts and during the
// answer countdown; the whole browser (all its processes) at a prompt beside a browser with an
// empty page, and with the spinner spinning beside a browser whose canvas only blinks one cell,
// each pair in the same seconds; the size of what a visitor downloads. One JSON record a figure.
//
//   node web_bench.mjs SITE_DIR
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';

import {launch, serve, waitForScreen} from '../tests/web/browser.mjs';

const site = process.argv[2];
const row = (text, n) => text.split('\n')[n - 1] || '';
const emit = (figure, measured, goal, passed) =>
  console.log(JSON.stringify({figure, measured, goal, passed}));

// CPU seconds of a process and all its descendants, every thread, from the scheduler's own count.
function treeCpu(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid, n = 0; p > 1 && n < 64; p = parents.get(p) || 0, n++) if (p === root) return true;
    return false;
  };
  let nanos = 0;
  for (const pid of parents.keys()) {
    if (!inTree(pid)) continue;
    try {
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        nanos += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch {
      // gone meanwhile
    }
  }
  return nanos / 1e9;
}

// Two browsers' CPU (% of a core) over the same `seconds`, nothing asked of either meanwhile.
async function side(a, b, seconds) {
  const [a0, b0, start] = [treeCpu(a.browser.process().pid), treeCpu(b.browser.process().pid),
                           Date.now()];
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const [a1, b1] = [treeCpu(a.browser.process().pid), treeCpu(b.browser.process().pid)];
  const wall = (Date.now() - start) / 1000;
  return [100 * (a1 - a0) / wall, 100 * (b1 - b0) / wall];
}

// A canvas of the page's size whose one cell blinks at the VGA cursor's 8.75 Hz: the least a page
// can do to show a picture that changes as often as the spinner's.
const kBlinkingCell = 'data:text/html,' + encodeURIComponent(
    '<body style="margin:0;background:#000"><canvas id="c" width="720" height="400" ' +
    'style="width:960px;height:720px"></canvas><script>' +
    'const x = document.getElementById("c").getContext("2d"); let on = false;' +
    'x.fillRect(0, 0, 720, 400);' +
    'setInterval(() => { on = !on; x.fillStyle = on ? "#aaa" : "#000"; ' +
    'x.fillRect(360, 192, 9, 16); }, 8000 / 70);</script></body>');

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
  // Its game would play on beside the pairs below: no other page runs while they are measured.
  await page.close();

  // The whole browser at a prompt, and with the spinner spinning, each beside a floor browser.
  const game = await launch();
  const floor = await launch();
  try {
    const gamePage = await game.browser.newPage();
    const floorPage = await floor.browser.newPage();
    const pressIn = (p, code, key) => p.evaluate((code, key) => window.dispatchEvent(
        new KeyboardEvent('keydown', {code, key, bubbles: true, cancelable: true})), code, key);
    await gamePage.goto(server.url + '?words=P:ANN');
    await waitForScreen(gamePage, (t) => row(t, 24).includes('Press any key to start'), 'the title',
                        60000);
    await settle();
    await pressIn(gamePage, 'Space', ' ');  // the sound starts at the first key
    await waitForScreen(gamePage, (t) => row(t, 3).includes('(Y/N)?'), 'the sound question', 30000);
    await settle();
    await pressIn(gamePage, 'KeyN', 'n');
    await waitForScreen(gamePage, (t) => row(t, 3).includes('start spinner'), 'the turn prompt',
                        30000);
    await settle();
    await floorPage.goto('about:blank');
    await new Promise((r) => setTimeout(r, 4000));  // past the silence after which sound sleeps
    const [prompt, empty] = await side(game, floor, 10);
    emit('Page at the turn prompt, the whole browser beside one with an empty page (10 s)',
         `${prompt.toFixed(3)}% of a core, the empty page ${empty.toFixed(3)}% ` +
         `(${(prompt - empty).toFixed(3)}% more)`, 'within 0.2% of a core of the empty page',
         prompt - empty <= 0.2);

    await pressIn(gamePage, 'Space', ' ');
    await waitForScreen(gamePage, (t) => row(t, 3).includes('stop spinner'), 'the spinner', 30000);
    await floorPage.goto(kBlinkingCell);
    await new Promise((r) => setTimeout(r, 1000));
    const [spinner, blinking] = await side(game, floor, 10);
    emit('Page with the spinner spinning, the whole browser beside one whose canvas blinks one ' +
         'cell (10 s)', `${spinner.toFixed(3)}% of a core, the blinking cell ` +
         `${blinking.toFixed(3)}% (${(spinner / blinking).toFixed(2)}x)`, '<= 1.5x the blinking cell',
         spinner <= 1.5 * blinking);
  } finally {
    await game.close();
    await floor.close();
  }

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

// The page spoken, in Debian's chromium: a turn played by ear from the live regions alone, the
// accessibility tree holding the question and its four answers once they are shown and "CORRECT"
// after a right answer, the picture's role and label, and a name for every key and choice.
//
//   node speech_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {openTab} from './browser.mjs';

const [site] = process.argv.slice(2);
let tab, server, page;

before(async () => {
  tab = await openTab(site);
  ({server, page} = tab);
});
after(async () => {
  await tab?.close();
});

const told = () => page.evaluate(() => window.quillmarSpeech.lines.map((l) => l.text));

// Waits until a line starting with `prefix` is told after line `from`; its index.
async function hear(prefix, from) {
  const start = Date.now();
  for (;;) {
    const lines = await told();
    for (let i = from; i < lines.length; i++) if (lines[i].startsWith(prefix)) return i;
    if (Date.now() - start > 60000) {
      throw new Error(`never told "${prefix}"; told:\n${lines.slice(from).join('\n')}`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Until the game waits with the speaker silent: a prompt throws away keys typed during its beep.
async function settle() {
  await page.waitForFunction(() => {
    const q = window.quillmar;
    const log = q.speakerOut.log;
    const last = log[log.length - 1];
    return q.pendingSleep !== null && (!last || (!last.on && last.at <= q.pcNow()));
  }, {timeout: 60000, polling: 10});
}

function press(code, key, shift = false) {
  return page.evaluate((code, key, shift) => {
    window.dispatchEvent(new KeyboardEvent('keydown', {code, key, shiftKey: shift, bubbles: true,
                                                       cancelable: true}));
  }, code, key, shift);
}

// The text of every node under the first node of `role` named `name`, in tree order.
function textsUnder(tree, role, name) {
  const found = [];
  const collect = (node, into) => {
    if (node.name && node.role !== role) into.push(node.name);
    for (const child of node.children || []) collect(child, into);
  };
  const find = (node) => {
    if (node.role === role && node.name === name) {
      collect(node, found);
      return true;
    }
    return (node.children || []).some(find);
  };
  find(tree);
  return found;
}

function nodes(tree, predicate, out = []) {
  if (predicate(tree)) out.push(tree);
  for (const child of tree.children || []) nodes(child, predicate, out);
  return out;
}

test('a turn played by ear: the answers, the question and CORRECT in the live regions',
     {timeout: 300000}, async () => {
  await page.goto(server.url + '?words=' + encodeURIComponent('NOSOUND'));
  await page.waitForFunction(() => window.quillmar && window.quillmarSpeech, {timeout: 60000});

  let at = await hear('Press any key to start', 0);
  await settle();
  await press('Space', ' ');
  at = await hear('How many players (1-4)?', at);
  await settle();
  await press('Digit1', '1');
  at = await hear('Player #1', at);
  await settle();
  await press('KeyJ', 'J', true);
  at = await hear('Name: J', at);
  await press('KeyO', 'O', true);
  at = await hear('Name: JO', at);
  await press('Enter', 'Enter');
  at = await hear('JO, hit any key to start spinner.', at);
  await settle();
  await press('Space', ' ');
  at = await hear('Hit any key to stop spinner.', at);
  await press('Space', ' ');
  at = await hear('Answer A, B, C or D', at);

  // The four answers, then the question, as the screen shows them.
  const screen = await page.evaluate(() => window.quillmar.screenText());
  const row = (n) => screen.split('\n')[n - 1].slice(19, 58).trim();
  const question = [14, 15, 16].map(row).join(' ').replace(/\s+/g, ' ').trim();
  const tree = await page.accessibility.snapshot({interestingOnly: false});
  const said = textsUnder(tree, 'log', 'The game says');
  for (const [i, letter] of ['A', 'B', 'C', 'D'].entries()) {
    assert.ok(said.includes(row(7 + i)), `answer ${letter} "${row(7 + i)}" not in ${said}`);
    assert.ok(row(7 + i).startsWith(letter + '. '));
  }
  assert.ok(said.indexOf(row(10)) < said.indexOf(question), 'the question after the answers');
  assert.ok(said.includes(question), `the question "${question}" not in ${said}`);

  // The right answer, from the bank the page plays with.
  const number = Number(/Question\s+(\d+)/.exec(screen.split('\n')[23])[1]);
  const bank = await page.evaluate(() => Array.from(window.Module.FS.readFile('/game/QUILLMAR.ANS')));
  const right = String.fromCharCode(bank[2 + 205 * (number - 1) + 204]);
  await press('Key' + right, right.toLowerCase());
  await hear('CORRECT', at);
  const after = await page.accessibility.snapshot({interestingOnly: false});
  assert.ok(textsUnder(after, 'alert', 'Results').includes('CORRECT'),
            'CORRECT is not in the alert region');

  // The picture says the screen in a line; the screen that takes the keys says the same.
  const label = await page.evaluate(() => document.getElementById('shown').getAttribute('aria-label'));
  assert.match(label, /^Quillmar: ./);
  assert.equal(await page.evaluate(() => document.getElementById('shown').getAttribute('role')), 'img');
  const apps = nodes(after, (n) => n.role === 'application');
  assert.ok(apps.length === 1 && apps[0].name.startsWith('Quillmar: '), 'the screen has no label');
  // Every key on the screen and every choice has a name.
  for (const n of nodes(after, (n) => n.role === 'button' || n.role === 'checkbox')) {
    assert.ok(n.name && n.name.trim() !== '', `a ${n.role} without a name`);
  }
  assert.ok(nodes(after, (n) => n.role === 'checkbox' && /Relaxed pace/.test(n.name)).length === 1);
});

test('a screen the run leaves standing is told', {timeout: 120000}, async () => {
  await page.goto(server.url + '?words=' + encodeURIComponent('P:NINELETTR'));
  await page.waitForFunction(() => window.quillmar && window.quillmarSpeech, {timeout: 60000});
  await hear('Incorrect command line paramenter.', 0);
});

// The built page in Debian's headless Chromium, in Debian's Firefox ESR and in Debian's WebKitGTK
// (in windows on a private Xvfb display, with a private PulseAudio server), the site served on
// 127.0.0.1 (web/test renders the native pictures first):
//   node browser_test.mjs NATIVE_FRAMES_DIR PRESENT...
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import pngjs from 'pngjs';
import { KnownDevices } from 'puppeteer-core';

import {
  PuppeteerTab, RECORDING_RATE, launch, launchFirefox, open as openAt, openWebKit, presentsReach, recordSink,
  serveSite, siteDir, startDesktop,
} from './browser.mjs';

const [nativeDir, ...presentArgs] = process.argv.slice(2);
const PRESENTS = presentArgs.map(Number);
const WIDTH = 1280;
const HEIGHT = 720;
// WebGL and the software renderer round scaled copies differently where a scaled texel edge
// falls, so single rows and columns of a zoomed glyph differ; everything else is exact. The
// worst frame measured has 99.89% of its pixels within this on every channel.
const CHANNEL_TOLERANCE = 8;
const MIN_SHARE_WITHIN = 0.998;
// The overlay says it before the start.
const WARNING = readFileSync(new URL('../packaging/photosensitivity-warning.txt', import.meta.url), 'utf8')
  .replace(/\s+/g, ' ').trim();

let site = null;
let desktop = null;
// For each browser: sound needs a gesture, as for a visitor; or sound is allowed from the
// start, as at a party screen.
const chromium = { gesture: null, autoplay: null };
const firefox = { gesture: null, autoplay: null };
// Each WebKit page is a MiniBrowser of its own, with its settings and its own null sink, so that
// what a sink plays is that page's sound.
const WEBKIT_SINKS = ['webkit', 'webkit_iphone'];

before(async () => {
  [site, desktop] = await Promise.all([serveSite(), startDesktop({ sinks: ['null', ...WEBKIT_SINKS] })]);
  [chromium.gesture, chromium.autoplay, firefox.gesture, firefox.autoplay] = await Promise.all([
    launch([]), launch(['--autoplay-policy=no-user-gesture-required']),
    launchFirefox(desktop), launchFirefox(desktop, { autoplay: true })]);
});

after(async () => {
  await Promise.all([chromium, firefox].flatMap((b) => [b.gesture?.close(), b.autoplay?.close()]));
  site?.stop();
  desktop?.stop();
});

// A page at the site's address with `hash`, as a tab (see browser.mjs).
const open = async (inBrowser, hash, options = {}) => new PuppeteerTab(await openAt(inBrowser, site.url + hash, options));
const openInWebKit = (hash, options = {}) => openWebKit(desktop, site.url + hash, options);
// MiniBrowser with sound allowed from the start, for #autoplay. WebKit names its WebGL "Apple
// GPU" whatever draws it, so the page cannot tell Mesa's llvmpipe here and draws with WebGL,
// whose rounding of a zoomed glyph's texel edges on llvmpipe is Firefox's (99.446% at present
// 40): its frames are compared as the page draws them on llvmpipe elsewhere, with SDL's renderer.
const webkitAutoplay = (hash) => openInWebKit(`${hash}&renderer=software`, { args: ['--autoplay-policy=allow'] });

const report = (tab) => tab.run(() => {
  const { presents, exitStatus, audioState } = window.veltronaquis;
  return { presents, exitStatus, audioState };
});
const exits = (tab) => tab.until(() => window.veltronaquis.exitStatus !== null, 5000);
const visible = (tab, selector) => tab.run((s) => !document.querySelector(s).hidden, selector);
const statusText = (tab) => tab.run(() => document.getElementById('status').textContent);
const warningShown = (tab) => tab.run(() => {
  const warning = document.getElementById('warning');
  const box = warning.getBoundingClientRect();
  return box.width > 0 && box.height > 0 ? warning.textContent : '';
});
const fullScreenId = (tab) => tab.run(() => document.fullscreenElement?.id ?? null);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Past the 3 s start-up wait and a second of frames, each with a quit poll, the starting
// gesture has not ended the demo, and the sound runs.
async function runsWithSound(tab) {
  await presentsReach(tab, 60);
  await tab.until(() => window.veltronaquis.audioState === 'running', 10000);
  assert.equal((await report(tab)).exitStatus, null, 'the starting gesture ended the demo');
  assert.equal(await visible(tab, '#overlay'), false);
}

// The overlay shows the warning and waits for a gesture; the gesture starts the demo, with
// sound. `before` runs while the overlay waits.
async function startedByGesture(tab, before = async () => {}) {
  await tab.until(() => document.querySelector('#overlay.ready') !== null, 60000);
  assert.equal(await statusText(tab), 'click or press a key to start');
  assert.equal(await warningShown(tab), WARNING);
  await sleep(1000);
  assert.deepEqual(await report(tab), { presents: 0, exitStatus: null, audioState: 'none' });
  await before();
  await tab.start();
  await runsWithSound(tab);
  return tab;
}

// The sound as heard: the sink records each countdown digit within its quarter of the countdown
// (a spoken word in about a second of frames), and then the tune for the first 2 s of the intro
// lines. Silence is digital zero here; anything above -40 dBFS is a sound.
async function heardFromTheFirstDigit(tab, recording) {
  await tab.until(() => window.veltronaquis.marks.some((m) => m.moment === 'intro lines'), 30000);
  await sleep(2500);
  const { startedAt, samples } = await recording.stop();
  const marks = await tab.run(() => window.veltronaquis.marks);
  const at = (moment) => marks.find((m) => m.moment === moment).time;
  // The loudest 50 ms (RMS in dBFS) within `from` to `to`, ms since 1970.
  const span = RECORDING_RATE / 20 * 2;
  const index = (t) => Math.max(0, Math.round((t - startedAt) * RECORDING_RATE / 1000)) * 2;
  const loudest = (from, to) => {
    let best = 0;
    for (let i = index(from); i + span <= Math.min(index(to), samples.length); i += span) {
      let sum = 0;
      for (let j = i; j < i + span; j++) {
        sum += samples[j] * samples[j];
      }
      best = Math.max(best, Math.sqrt(sum / span) / 32768);
    }
    return 20 * Math.log10(best);
  };
  const countdown = at('countdown');
  const quarter = (at('intro lines') - countdown) / 4;
  const heard = [0, 1, 2, 3].map((digit) => loudest(countdown + digit * quarter, countdown + (digit + 1) * quarter));
  heard.push(loudest(at('intro lines') + 300, at('intro lines') + 2300));
  assert.ok(heard.every((db) => db > -40), `loudest 50 ms of each digit, then of the tune: ${heard.map((db) => db.toFixed(0)).join(', ')} dBFS`);
}

// A present costs the page next to nothing: its yield to the browser takes well under a
// millisecond in the median, where a timer, which browsers stretch to 4 ms once such timers
// nest, took 4 ms and more.
async function yieldsCheaply(tab) {
  await presentsReach(tab, 50);
  const yields = (await tab.run(() => window.veltronaquis.yields.slice(0, 50))).sort((a, b) => a - b);
  const median = yields[yields.length >> 1];
  assert.ok(median < 1, `a present's yield took ${median.toFixed(2)} ms (median)`);
}

async function endsWithZero(tab) {
  await exits(tab);
  assert.equal((await report(tab)).exitStatus, 0);
  assert.equal(await visible(tab, '#end'), true);
  assert.equal(await fullScreenId(tab), null);
}

// Without keyboard lock (Firefox, WebKit) the browser keeps the first Escape in full screen to
// leave it; 3 s later (longer than any stretch without a quit poll) the demo still runs, and a
// second Escape ends it.
async function escapeLeavesFullScreenThenEnds(tab) {
  assert.equal(await fullScreenId(tab), 'stage');
  await tab.press('Escape');
  await tab.until(() => document.fullscreenElement === null, 5000);
  await sleep(3000);
  assert.equal((await report(tab)).exitStatus, null, 'the Escape that left full screen ended the demo');
  await tab.press('Escape');
  await endsWithZero(tab);
}

async function matchesNative(tab, n, sub) {
  await presentsReach(tab, n, 120000);
  await sleep(300);
  assert.equal((await report(tab)).presents, n, 'the demo did not halt');
  const shown = await tab.picture();
  assert.deepEqual([shown.width, shown.height], [WIDTH, HEIGHT]);
  const native = pngjs.PNG.sync.read(readFileSync(`${nativeDir}/frame-${n}.png`));
  let within = 0;
  for (let i = 0; i < WIDTH * HEIGHT * 4; i += 4) {
    const worst = Math.max(...[0, 1, 2].map((c) => Math.abs(shown.data[i + c] - native.data[i + c])));
    within += worst <= CHANNEL_TOLERANCE ? 1 : 0;
  }
  const share = within / (WIDTH * HEIGHT);
  sub.diagnostic(`present ${n}: ${(share * 100).toFixed(3)}% of pixels within ${CHANNEL_TOLERANCE}`);
  assert.ok(share >= MIN_SHARE_WITHIN, `only ${(share * 100).toFixed(3)}% of pixels match`);
  await tab.close();
}

// `#frame=N` at every present compared, each in a page from `openPage(hash)`, side by side.
const framesMatchNative = (openPage) => async (t) => {
  await Promise.all(PRESENTS.map((n) => t.test(`present ${n}`,
    async (sub) => matchesNative(await openPage(`#autoplay&frame=${n}`), n, sub))));
};

// Each case waits on the demo's own pace for most of its time, so a browser's cases run side by
// side; the browsers run one after the other: a dozen demos at once on two cores would starve
// Firefox's sound of the time to start.
describe('the page', { concurrency: false }, () => {
  describe('in Chromium', { concurrency: true }, () => {
    test('the overlay waits for a gesture; the starting click plays with sound in full screen and does not quit; a click on the canvas ends', async () => {
      const tab = await startedByGesture(await open(chromium.gesture, '#'));
      assert.equal(await fullScreenId(tab), 'stage');
      await tab.clickPicture();
      await endsWithZero(tab);
      await tab.close();
    });

    test('#autoplay: each present yields at once; the countdown shows with sound; Escape ends with 0 and the end screen; play again', async () => {
      const tab = await open(chromium.autoplay, '#autoplay');
      await yieldsCheaply(tab);
      assert.equal(await visible(tab, '#overlay'), false);
      assert.equal((await report(tab)).audioState, 'running');
      // Each digit zooms up from nothing: within a few pictures one is large.
      let lit = 0;
      for (let tries = 0; tries < 20 && lit < WIDTH * HEIGHT / 100; tries++) {
        const picture = await tab.picture();
        lit = 0;
        for (let i = 0; i < picture.data.length; i += 4) {
          lit += picture.data[i] + picture.data[i + 1] + picture.data[i + 2] > 0 ? 1 : 0;
        }
      }
      assert.ok(lit >= WIDTH * HEIGHT / 100, `only ${lit} lit pixels: no countdown digit`);

      await tab.press('Escape');
      await endsWithZero(tab);

      await tab.page.click('#again');
      await presentsReach(tab, 1, 10000);
      const again = await report(tab);
      assert.equal(again.exitStatus, null);
      assert.equal(await visible(tab, '#end'), false);
      await tab.close();
    });

    test('on a phone held upright: the overlay fits the screen, a tap plays with sound, a tap on the picture ends', async () => {
      const tab = await open(chromium.gesture, '#', { device: KnownDevices['iPhone 12'] });
      const { page } = tab;
      await page.waitForSelector('#overlay.ready');
      // Where each line of the overlay's text reaches, against the screen's width.
      const lines = await page.$$eval('#overlay > *', (elements) => elements.map((e) => {
        const range = document.createRange();
        range.selectNodeContents(e);
        const box = range.getBoundingClientRect();
        return { text: e.textContent, left: box.left, right: box.right, width: window.innerWidth };
      }));
      for (const line of lines.filter((l) => l.text)) {
        assert.ok(line.left >= 0 && line.right <= line.width, `"${line.text}" spans ${line.left} to ${line.right} of ${line.width}`);
      }
      await page.tap('#overlay');
      await runsWithSound(tab);
      await page.tap('#canvas');
      await endsWithZero(tab);
      await tab.close();
    });

    test('without WebAssembly, without WebGL, or opened from disk, the page says so', async () => {
      const noWasm = await open(chromium.gesture, '#autoplay', { prepare: () => { delete window.WebAssembly; } });
      assert.match(await statusText(noWasm), /needs WebAssembly/);
      const noWebGl = await open(chromium.gesture, '#autoplay', { prepare: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return type.startsWith('webgl') ? null : getContext.call(this, type, ...rest);
        };
      } });
      assert.match(await statusText(noWebGl), /needs WebGL/);
      const fromDisk = new PuppeteerTab(await openAt(chromium.gesture, `file://${siteDir}index.html`));
      await fromDisk.until(() => !document.getElementById('status').textContent.startsWith('Load'), 30000);
      assert.match(await statusText(fromDisk), /opened from disk.*python3 -m http\.server in it/);
      await Promise.all([noWasm.close(), noWebGl.close(), fromDisk.close()]);
    });

    test('#frame=N halts on the native renderer\'s picture of present N', { concurrency: true },
      framesMatchNative((hash) => open(chromium.autoplay, hash)));
  });

  describe('in Firefox', { concurrency: true }, () => {
    test('the overlay waits for a gesture; the starting click plays with sound in full screen; Escape leaves full screen, a second Escape ends', async () => {
      const tab = await startedByGesture(await open(firefox.gesture, '#'));
      await escapeLeavesFullScreenThenEnds(tab);
      await tab.close();
    });

    test('#autoplay: each present yields at once, sound from the start; Escape ends with 0', async () => {
      const tab = await open(firefox.autoplay, '#autoplay');
      await yieldsCheaply(tab);
      await runsWithSound(tab);
      await tab.press('Escape');
      await endsWithZero(tab);
      await tab.close();
    });

    test('#frame=N halts on the native renderer\'s picture of present N', { concurrency: true },
      framesMatchNative((hash) => open(firefox.autoplay, hash)));
  });

  // WebKit's WebDriver gives no user gesture: the start is a click through the X server, and
  // the sound is checked as the null sink heard it. The sound plays from the page's main thread,
  // which six WebKit demos at once on two cores starved into gaps: the frames come after.
  describe('in WebKit', { concurrency: false }, () => {
    describe('heard', { concurrency: true }, () => {
      test('the overlay waits for a gesture; a click plays the digits and the tune as heard, in full screen; Escape leaves full screen, a second Escape ends', async () => {
        const tab = await openInWebKit('#', { sink: 'webkit' });
        const recording = recordSink(desktop, 'webkit');
        await startedByGesture(tab);
        await heardFromTheFirstDigit(tab, recording);
        await escapeLeavesFullScreenThenEnds(tab);
        await tab.close();
      });

      // Safari on an iPhone plays sound only from a gesture and has no element full screen.
      test('as on an iPhone, sound only from a gesture and no element full screen: a click plays with sound heard, the page fills the window; a click on the picture ends', async () => {
        const tab = await openInWebKit('#', { sink: 'webkit_iphone', args: ['--media-playback-requires-user-gesture=true'] });
        const recording = recordSink(desktop, 'webkit_iphone');
        await startedByGesture(tab, () => tab.run(() => {
          delete Element.prototype.requestFullscreen;
          delete Element.prototype.webkitRequestFullscreen;
        }));
        await heardFromTheFirstDigit(tab, recording);
        const fit = await tab.run(() => {
          const box = document.getElementById('canvas').getBoundingClientRect();
          return { fullScreen: document.fullscreenElement, box: [box.left, box.top, box.width, box.height], inner: [innerWidth, innerHeight] };
        });
        assert.deepEqual(fit, { fullScreen: null, box: [0, 0, WIDTH, HEIGHT], inner: [WIDTH, HEIGHT] });
        await tab.clickPicture();
        await endsWithZero(tab);
        await tab.close();
      });
    });

    test('#frame=N halts on the native renderer\'s picture of present N', { concurrency: true },
      framesMatchNative(webkitAutoplay));
  });
});

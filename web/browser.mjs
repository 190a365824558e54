// Shared by the browser tests, bench/sync and the page's screenshots: the built site served on
// 127.0.0.1 by web/serve; Debian's headless Chromium, and Debian's Firefox ESR in a window on a
// private Xvfb display with a private PulseAudio server, both driven by puppeteer-core; and
// Debian's WebKitGTK (MiniBrowser) on such a display, driven through its WebDriver service by
// selenium-webdriver. Each engine's page is a tab with the same few calls (see PuppeteerTab).
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import pngjs from 'pngjs';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key } from 'selenium-webdriver';

// Software WebGL (SwiftShader), and no calls home on a closed network.
const CHROMIUM_ARGS = [
  '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run',
];

// Starts web/serve on a free port; resolves to the site's address and a way to stop it.
export function serveSite() {
  const server = spawn(fileURLToPath(new URL('serve', import.meta.url)), ['0'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  return new Promise((resolve, reject) => {
    // Python's server names the port it took: "Serving HTTP on 127.0.0.1 port 41234 ...".
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const port = / port (\d+) /.exec(output);
      if (port) {
        resolve({ url: `http://127.0.0.1:${port[1]}/`, stop: () => server.kill() });
      }
    });
    server.stderr.on('data', (chunk) => { output += chunk; });
    server.on('exit', (code) => reject(new Error(`web/serve exited with ${code}:\n${output}`)));
  });
}

export const siteDir = fileURLToPath(new URL('../build-web/site/', import.meta.url));

// `sound`: the page's sound goes to the PulseAudio server in the environment instead of
// being muted, as puppeteer otherwise has it.
export function launch(extraArgs = [], { sound = false } = {}) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
    ...(sound ? { ignoreDefaultArgs: ['--mute-audio'] } : {}),
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Headless Firefox offers no WebGL without a GPU, its Web Audio context stays suspended without
// a sound device, and WebKitGTK has no headless mode: they run in windows on an Xvfb display of
// their own, with a PulseAudio server of their own whose devices are null sinks, one for each
// name in `sinks` (the first is where sound goes unless a browser is given another). Resolves to
// the environment the browsers need and a way to stop both.
export async function startDesktop({ sinks = ['null'] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'veltronaquis-desktop-'));
  const children = [];
  const stop = () => {
    children.forEach((child) => child.kill());
    rmSync(dir, { recursive: true, force: true });
  };
  process.on('exit', stop);
  try {
    // Xvfb picks a free display number and writes it to fd 3.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    children.push(xvfb);
    let log = '';
    xvfb.stderr.on('data', (chunk) => { log += chunk; });
    const display = await new Promise((resolve, reject) => {
      let number = '';
      xvfb.stdio[3].on('data', (chunk) => {
        number += chunk;
        if (number.endsWith('\n')) {
          resolve(`:${number.trim()}`);
        }
      });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}:\n${log}`)));
    });
    // A server for this run only (-n: no default modules), found by its socket.
    const socket = join(dir, 'native');
    const pulse = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
      '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      ...sinks.flatMap((name) => ['-L', `module-null-sink sink_name=${name}`])],
    { stdio: 'ignore', env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir } });
    children.push(pulse);
    for (let tries = 0; !existsSync(socket); tries++) {
      if (tries === 100 || pulse.exitCode !== null) {
        throw new Error('PulseAudio did not start');
      }
      await sleep(100);
    }
    return { env: { ...process.env, DISPLAY: display, PULSE_SERVER: `unix:${socket}` }, stop };
  } catch (error) {
    stop();
    throw error;
  }
}

// Firefox in a window on `desktop`; `autoplay` lets pages play sound without a gesture.
export function launchFirefox(desktop, { autoplay = false } = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: false,
    env: desktop.env,
    extraPrefsFirefox: autoplay ? { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false } : {},
  });
}

// A new window at `url`, its viewport `width` x `height` or that of an emulated `device` (one of
// puppeteer's KnownDevices); `prepare` runs before the page's scripts. A window each: Firefox's
// picture of a tab behind another is not the one the demo drew last.
export async function open(browser, url, { width = 1280, height = 720, device = null, prepare = null } = {}) {
  const page = await browser.newPage({ type: 'window' });
  await (device ? page.emulate(device) : page.setViewport({ width, height }));
  if (prepare) {
    await page.evaluateOnNewDocument(prepare);
  }
  await page.goto(url);
  return page;
}

// What the cases do with a page, in every engine: run(fn, ...args) runs fn in the page and
// resolves to its result; until(fn, timeout, ...args) waits until it returns true; start() gives
// the start gesture as a visitor would; clickPicture(), press(key), picture() (the viewport as a
// decoded PNG) and close().
export class PuppeteerTab {
  constructor(page) {
    this.page = page;
  }

  run(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  until(fn, timeout, ...args) {
    return this.page.waitForFunction(fn, { timeout, polling: 50 }, ...args);
  }

  start() {
    return this.page.click('#overlay');
  }

  clickPicture() {
    return this.page.click('#canvas');
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  async picture() {
    const { width, height } = this.page.viewport();
    return pngjs.PNG.sync.read(Buffer.from(await this.page.screenshot({ clip: { x: 0, y: 0, width, height } })));
  }

  close() {
    return this.page.close();
  }
}

export const presentsReach = (tab, n, timeout = 60000) =>
  tab.until((n) => window.veltronaquis.presents >= n, timeout, n);

const run = promisify(execFile);

// What a case left running when it failed goes with the tests' process.
function stopAtExit(child) {
  const stop = () => child.kill();
  process.on('exit', stop);
  child.on('exit', () => process.off('exit', stop));
  return child;
}

// MiniBrowser lives in the multiarch library folder.
function miniBrowser() {
  if (process.env.MINIBROWSER) {
    return process.env.MINIBROWSER;
  }
  const path = readdirSync('/usr/lib').map((d) => `/usr/lib/${d}/webkit2gtk-4.1/MiniBrowser`).find(existsSync);
  if (!path) {
    throw new Error('no MiniBrowser: install webkit2gtk-driver');
  }
  return path;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// X clicks one at a time: each raises its window above the others first.
let xClicks = Promise.resolve();
let titles = 0;

export class WebKitTab {
  constructor(driver, service, desktop, toolbar, width, height) {
    Object.assign(this, { driver, service, desktop, toolbar, width, height });
  }

  run(fn, ...args) {
    return this.driver.executeScript(fn, ...args);
  }

  until(fn, timeout, ...args) {
    return this.driver.wait(() => this.run(fn, ...args), timeout, undefined, 50);
  }

  // A click WebKit's WebDriver sends is no user gesture to WebKitGTK: a Web Audio context made
  // in its handler stays suspended. A click through the X server is one: at the middle of the
  // page, in the window found by a title of its own (in MiniBrowser's) and raised above the
  // others.
  async start() {
    const title = `veltronaquis-${process.pid}-${++titles}`;
    await this.run((t) => { document.title = t; }, title);
    const env = this.desktop.env;
    const find = () => run('xdotool', ['search', '--name', title], { env }).then((r) => r.stdout.trim(), () => '');
    let window = await find();
    for (let tries = 0; !window; tries++) {
      if (tries === 50) {
        throw new Error(`no window titled ${title}`);
      }
      await sleep(100);
      window = await find();
    }
    const click = xClicks.then(() => run('xdotool', ['windowraise', window, 'mousemove', '--window', window,
      String(this.width >> 1), String(this.toolbar + (this.height >> 1)), 'click', '1'], { env }));
    xClicks = click.catch(() => {});
    await click;
  }

  clickPicture() {
    return this.driver.findElement(By.id('canvas')).click();
  }

  press(key) {
    return this.driver.actions().sendKeys(Key[key.toUpperCase()]).perform();
  }

  async picture() {
    return pngjs.PNG.sync.read(Buffer.from(await this.driver.takeScreenshot(), 'base64'));
  }

  async close() {
    await this.driver.quit().catch(() => {});
    this.service.kill();
  }
}

// `url` in Debian's MiniBrowser, in a window on `desktop` with a viewport of `width` x `height`,
// through a WebDriver service of its own (one session each); `args` for MiniBrowser (its
// settings, such as --autoplay-policy=allow), `sink` the null sink its sound goes to.
export async function openWebKit(desktop, url, { args = [], sink = null, width = 1280, height = 720 } = {}) {
  const port = await freePort();
  const service = stopAtExit(spawn('WebKitWebDriver', [`--port=${port}`],
    { stdio: 'ignore', env: { ...desktop.env, ...(sink ? { PULSE_SINK: sink } : {}) } }));
  try {
    const address = `http://127.0.0.1:${port}`;
    for (let tries = 0; !(await fetch(`${address}/status`).then((r) => r.ok, () => false)); tries++) {
      if (tries === 100 || service.exitCode !== null) {
        throw new Error('WebKitWebDriver did not start');
      }
      await sleep(50);
    }
    const driver = await new Builder().usingServer(address).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation', ...args] },
    }).build();
    // The window holds MiniBrowser's toolbar above the page.
    const toolbar = await driver.executeScript(() => window.outerHeight - window.innerHeight);
    await driver.manage().window().setRect({ x: 0, y: 0, width, height: height + toolbar });
    await driver.get(url);
    return new WebKitTab(driver, service, desktop, toolbar, width, height);
  } catch (error) {
    service.kill();
    throw error;
  }
}

// Records what the null sink `sink` plays: stop() resolves to its samples (16-bit, interleaved
// stereo, 44.1 kHz) and the time of the first one (ms since 1970, as Date.now() gives it; parec
// hands over what the sink played within tens of milliseconds).
export const RECORDING_RATE = 44100;
export function recordSink(desktop, sink) {
  const parec = stopAtExit(spawn('parec', ['-d', `${sink}.monitor`, '--format=s16le', `--rate=${RECORDING_RATE}`,
    '--channels=2', '--latency-msec=20'], { env: desktop.env, stdio: ['ignore', 'pipe', 'ignore'] }));
  const chunks = [];
  let startedAt = null;
  parec.stdout.on('data', (chunk) => {
    startedAt ??= Date.now() - chunk.length / 4 / (RECORDING_RATE / 1000);
    chunks.push(chunk);
  });
  return {
    async stop() {
      parec.kill();
      await once(parec, 'exit');
      const bytes = new Uint8Array(Buffer.concat(chunks));
      return { startedAt, samples: new Int16Array(bytes.buffer, 0, bytes.length >> 1) };
    },
  };
}

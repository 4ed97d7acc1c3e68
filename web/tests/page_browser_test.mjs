// The live-room page in Debian's headless Chromium against a real two-presenter show.
//
//   node page_browser_test.mjs BIN_DIR [--screenshot FILE.png]
//
// Presenter A: lumo_show with the test-pattern camera and the silent microphone, and the page
// served by A's service, opened in Chromium (role 0). Presenter B: lumo_show with the
// test-pattern camera and a tone on the WAV-file microphone, and lumo_page_peer (role 1). Both
// send through lumo_media_server. Checks, from the page's own state and its canvases:
//   - the page logged in and sends;
//   - A's own video (channel 1) decodes: 480x360, at least 60 frames within 5 s of the show's
//     own time, and the canvas shows the test pattern (frame number from its code band, colour
//     bars where that frame has them);
//   - B's video relayed through the media server (channel 2) decodes, and B's AAC decodes to
//     sound above silence.
// Exit 0 when all hold, 1 when one fails, 77 (skipped) only when Chromium cannot start outside
// CI; under CI (CI set) a browser that cannot start fails the test.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chromium } from './cdp_pipe.mjs';

const SKIP = 77;
const WAIT_MS = 90000; // generous: a loaded two-core machine with sanitizers
const FRAMES_IN_WINDOW = 60;
const WINDOW_MS = 5000;
const SILENCE_DB = -60;

const children = [];
const folders = [];

function fail(text) {
  throw new Error(text);
}

function tempFolder(name) {
  const folder = mkdtempSync(join(tmpdir(), `lumo-${name}-`));
  folders.push(folder);
  return folder;
}

// Starts a program; resolves with it once a line of its output matches pattern (the match).
function startProgram(path, args, env, pattern, name) {
  return new Promise((resolve, reject) => {
    const child = spawn(path, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    children.push(child);
    let output = '';
    let settled = false;
    const timer = setTimeout(() => settle(reject, new Error(`${name} did not print ${pattern}:\n${output}`)), WAIT_MS);
    const settle = (how, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      how(value);
    };
    const look = (chunk) => {
      output += chunk;
      const match = output.match(pattern);
      if (match) settle(resolve, { child, match });
    };
    child.stdout.on('data', look);
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.once('error', (error) => settle(reject, error));
    child.once('exit', (code) => settle(reject, new Error(`${name} exited with ${code}:\n${output}`)));
  });
}

// A presenter's data folder: an unreachable web host and its own machine identity.
function presenterFolder(name, identity) {
  const folder = tempFolder(name);
  writeFileSync(join(folder, 'version.conf'), '127.0.0.1:1\nrelease');
  writeFileSync(join(folder, 'lumosn.eac'), identity.repeat(32));
  return folder;
}

// Two seconds of a 440 Hz tone at -12 dBFS, 44.1 kHz mono 16-bit.
function writeTone(path) {
  const rate = 44100;
  const samples = rate * 2;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0); wav.writeUInt32LE(36 + samples * 2, 4); wav.write('WAVE', 8);
  wav.write('fmt ', 12); wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24); wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34);
  wav.write('data', 36); wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    wav.writeInt16LE(Math.round(0.25 * 32767 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  }
  writeFileSync(path, wav);
}

async function waitFor(what, probe) {
  const deadline = Date.now() + WAIT_MS;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last.ok) return last;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  fail(`${what}: ${JSON.stringify(last.detail ?? last)}`);
}

// The test pattern: colour bars scrolling 4 pixels a frame, a 16-bit frame number in black and
// white cells along the bottom band.
const BARS = [[191, 191, 191], [191, 191, 0], [0, 191, 191], [0, 191, 0], [191, 0, 191], [191, 0, 0], [0, 0, 191], [16, 16, 16]];
const PATTERN_PROBE = `(() => {
  const canvas = document.querySelectorAll('.channel canvas')[0];
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  const at = (x, y) => Array.from(pixels.data.slice((y * pixels.width + x) * 4, (y * pixels.width + x) * 4 + 3));
  const cells = [];
  for (let bit = 0; bit < 16; bit++) cells.push(at(bit * 30 + 15, 345));
  const row = [];
  for (let x = 0; x < 480; x++) row.push(at(x, 250));
  return { width: canvas.width, height: canvas.height, cells, row };
})()`;

function checkPattern(probe) {
  if (probe.width !== 480 || probe.height !== 360) return `canvas is ${probe.width}x${probe.height}`;
  let frame = 0;
  for (const [, green] of probe.cells) {
    if (green > 64 && green < 192) return `code band unreadable: ${JSON.stringify(probe.cells)}`;
    frame = (frame << 1) | (green >= 192 ? 1 : 0);
  }
  const shift = (frame * 4) % 480;
  const wrong = [];
  for (let bar = 0; bar < 8; bar++) {
    const x = (((bar * 60 + 30 - shift) % 480) + 480) % 480;
    const seen = probe.row[x];
    if (seen.some((value, c) => Math.abs(value - BARS[bar][c]) > 40)) wrong.push({ bar, x, seen, expected: BARS[bar] });
  }
  return wrong.length ? `frame ${frame}: bars ${JSON.stringify(wrong)}` : null;
}

// Some FRAMES_IN_WINDOW consecutive decoded frames whose stamps span at most WINDOW_MS.
function framesInWindow(stamps) {
  for (let i = 0; i + FRAMES_IN_WINDOW - 1 < stamps.length; i++) {
    if (stamps[i + FRAMES_IN_WINDOW - 1] - stamps[i] <= WINDOW_MS) return true;
  }
  return false;
}

async function run(binDir, screenshotPath) {
  const bin = (name) => join(binDir, name);
  for (const name of ['lumo_show', 'lumo_media_server', 'lumo_page_peer']) {
    if (!existsSync(bin(name))) fail(`${bin(name)} is not built`);
  }
  const chromiumPath = process.env.LUMO_CHROMIUM || '/usr/bin/chromium';
  let browser;
  try {
    browser = await Chromium.launch(chromiumPath, tempFolder('chromium'));
  } catch (error) {
    if (process.env.CI) fail(`chromium cannot start: ${error.message}`);
    console.log(`chromium cannot start, test skipped: ${error.message}`);
    return SKIP;
  }
  console.log(`browser: ${browser.version.product}`);

  const media = await startProgram(bin('lumo_media_server'), [], {}, /send port (\d+), receive port (\d+)/, 'lumo_media_server');
  const [sendPort, receivePort] = [media.match[1], media.match[2]];
  const showEnv = (folder) => ({
    LUMO_DATA_HOME: folder, LUMO_PAGE_PORT: '0', LUMO_PAGE_WS_PORT: '0', LUMO_LAUNCHER_PORT: '1',
    LUMO_LAUNCHER_PATH: join(folder, 'no-launcher'), LUMO_PLAYBACK_DEVICE: 'null',
  });

  const folderA = presenterFolder('a', 'a');
  const showA = await startProgram(bin('lumo_show'), ['--camera', 'test', '--mic', 'silent', '--after-login'],
    showEnv(folderA), /page on (http:\/\/127\.0\.0\.1:\d+\/)/, 'lumo_show A');
  const folderB = presenterFolder('b', 'b');
  const tone = join(folderB, 'tone.wav');
  writeTone(tone);
  const showB = await startProgram(bin('lumo_show'),
    ['--camera', 'test', '--mic', tone, '--noise-reduction', 'off', '--after-login'],
    showEnv(folderB), /page server on 127\.0\.0\.1:(\d+)/, 'lumo_show B');
  await startProgram(bin('lumo_page_peer'),
    ['--port', showB.match[1], '--role', '1', '--seconds', '600', '--out', folderB,
     '--send-port', sendPort, '--receive-port', receivePort],
    {}, /start role 1: status 1/, 'lumo_page_peer B');

  const page = await browser.newPage();
  const consoleLines = [];
  browser.on(({ method, params, sessionId }) => {
    if (sessionId !== page) return;
    if (method === 'Runtime.consoleAPICalled') consoleLines.push(params.args.map((a) => a.value ?? a.description).join(' '));
    if (method === 'Runtime.exceptionThrown') consoleLines.push(params.exceptionDetails.exception?.description ?? params.exceptionDetails.text);
  });
  const url = `${showA.match[1]}?vmt=127.0.0.1&send=${sendPort}&receive=${receivePort}&role=0&auto=1`;
  console.log(`page: ${url}`);
  await browser.send('Page.navigate', { url }, page);
  const state = () => browser.evaluate(page, 'window.lumoPage ? window.lumoPage() : null');

  try {
    await waitFor('page sending for role 0', async () => {
      const s = await state();
      return { ok: s && s.state === 'sending' && s.role === 0, detail: s };
    });
    console.log('page logged in and sending');

    await waitFor(`${FRAMES_IN_WINDOW} own frames of 480x360 within ${WINDOW_MS} ms of stream time`, async () => {
      const v = (await state()).video[0];
      return { ok: v.width === 480 && v.height === 360 && framesInWindow(v.recentStampsMs), detail: v };
    });
    console.log('own video decodes');

    await waitFor('the test pattern on the own canvas', async () => {
      const problem = checkPattern(await browser.evaluate(page, PATTERN_PROBE));
      return { ok: problem === null, detail: problem };
    });
    console.log('the canvas shows the test pattern');

    await waitFor('presenter B relayed: video decodes, sound above silence', async () => {
      const s = await state();
      const video = s.video[1];
      const audio = s.audio[1];
      return {
        ok: video.decoded >= 20 && video.width > 0 && audio.decoded >= 20 && audio.peakDb > SILENCE_DB,
        detail: { video, audio },
      };
    });
    const relayed = (await state()).audio[1];
    const relayedVideo = (await state()).video[1];
    console.log(`presenter B relayed: ${relayedVideo.width}x${relayedVideo.height} video, sound at ${relayed.peakDb.toFixed(1)} dBFS`);

    if (screenshotPath) {
      // Wide enough for two presenters side by side.
      await browser.send('Emulation.setDeviceMetricsOverride',
        { width: 1100, height: 600, deviceScaleFactor: 1, mobile: false }, page);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const { data } = await browser.send('Page.captureScreenshot', { format: 'png' }, page);
      writeFileSync(screenshotPath, Buffer.from(data, 'base64'));
      console.log(`screenshot: ${screenshotPath}`);
    }
  } catch (error) {
    console.log(`page console:\n${consoleLines.slice(-40).join('\n')}`);
    throw error;
  } finally {
    browser.kill();
  }
  return 0;
}

async function main() {
  const args = process.argv.slice(2);
  const binDir = args[0];
  const screenshotAt = args.indexOf('--screenshot');
  const screenshotPath = screenshotAt >= 0 ? args[screenshotAt + 1] : null;
  let code = 1;
  try {
    code = await run(binDir, screenshotPath);
  } catch (error) {
    console.log(`FAILED: ${error.message}`);
  } finally {
    for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
    await Promise.all(children.map((child) => child.exitCode !== null ? null
      : new Promise((resolve) => { child.once('exit', resolve); setTimeout(() => { child.kill('SIGKILL'); resolve(); }, 10000); })));
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  }
  if (code === 0) console.log('page browser test passed');
  process.exit(code);
}

main();

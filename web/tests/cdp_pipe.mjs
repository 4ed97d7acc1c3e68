// The DevTools protocol over Chromium's debugging pipe (--remote-debugging-pipe): commands go
// to the browser on its file descriptor 3 and answers and events come back on 4, each one JSON
// text ended by a NUL byte. No WebSocket and no package beyond Node itself.

import { spawn } from 'node:child_process';

export class Chromium {
  // Starts the browser headless with a fresh profile folder. Resolves once it answers
  // Browser.getVersion; rejects when it cannot start within startMs.
  static async launch(executable, profileDir, extraArgs = [], startMs = 60000) {
    const args = [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
      '--remote-debugging-pipe', '--autoplay-policy=no-user-gesture-required',
      `--user-data-dir=${profileDir}`, ...extraArgs, 'about:blank',
    ];
    const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Chromium(child);
    const started = new Promise((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`chromium exited with ${code}: ${browser.stderr.slice(-2000)}`)));
      browser.send('Browser.getVersion').then(resolve, reject);
    });
    try {
      browser.version = await withTimeout(started, startMs, 'chromium did not answer');
      return browser;
    } catch (error) {
      browser.kill();
      throw error;
    }
  }

  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.input = '';
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-20000); });
    child.stdio[4].on('data', (chunk) => this.receive(chunk));
    child.stdio[3].on('error', () => {});
  }

  receive(chunk) {
    this.input += chunk.toString('utf8');
    let end;
    while ((end = this.input.indexOf('\0')) >= 0) {
      const message = JSON.parse(this.input.slice(0, end));
      this.input = this.input.slice(end + 1);
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (!waiting) continue;
        if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.resolve(message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  // One command; sessionId addresses an attached page.
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Events: listener({ method, params, sessionId }).
  on(listener) {
    this.listeners.push(listener);
  }

  // Opens a new page and attaches to it; returns its session id.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    await this.send('Runtime.enable', {}, sessionId);
    await this.send('Page.enable', {}, sessionId);
    return sessionId;
  }

  // The value of an expression in the page (promises awaited).
  async evaluate(sessionId, expression) {
    const result = await this.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (result.exceptionDetails) {
      throw new Error(`page: ${result.exceptionDetails.exception?.description || result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  kill() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), ms); });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

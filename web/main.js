// The live-room page: the login form, the three presenters' pictures and sound, the lyric line
// and the connection state. Query parameters fill the form (vmt, send, receive, role) and
// auto=1 logs in and starts sending for the role at once. window.lumoPage() returns the page's
// own state (what the status line shows).

import { PageSession } from './session.js';

const $ = (selector) => document.querySelector(selector);
const sections = [...document.querySelectorAll('.channel')];
const audioContext = new AudioContext();
const METER_FLOOR_DB = -60;

let session = null;
let lyricLine = null;

function newSession() {
  return new PageSession({
    host: location.host,
    canvases: sections.map((section) => section.querySelector('canvas')),
    audioContext,
    onChange: render,
    onLyric: (line) => {
      lyricLine = line;
      $('#lyric').textContent = line.text;
    },
  });
}

function render() {
  const state = session ? session.snapshot() : { state: 'idle', error: '', role: -1 };
  const labels = { idle: 'not connected', connecting: 'connecting', 'logged-in': 'logged in', sending: 'on air', closed: 'disconnected' };
  $('#state').textContent = labels[state.state] || state.state;
  $('#state').className = `state ${state.state}`;
  $('#error').textContent = state.error;
  $('#login-button').disabled = ['connecting', 'logged-in', 'sending'].includes(state.state);
  $('#start-button').disabled = state.state !== 'logged-in';
  $('#stop-button').disabled = state.state !== 'sending';
  $('#logout-button').disabled = !['logged-in', 'sending'].includes(state.state);
  sections.forEach((section, n) => {
    section.querySelector('.own').textContent = n === state.role ? '(you)' : '';
  });
}

function renderStats() {
  if (session) {
    const state = session.snapshot();
    sections.forEach((section, n) => {
      const video = state.video[n];
      const audio = state.audio[n];
      section.querySelector('.stats').textContent =
        `${video.width}x${video.height} · ${video.decoded} frames · ` +
        `sound ${audio.levelDb > -100 ? audio.levelDb.toFixed(0) + ' dB' : 'silent'}`;
      const fill = Math.max(0, Math.min(1, (audio.levelDb - METER_FLOOR_DB) / -METER_FLOOR_DB));
      section.querySelector('.level').style.width = `${(fill * 100).toFixed(0)}%`;
    });
  }
  requestAnimationFrame(renderStats);
}

function formValues() {
  return {
    vmtIp: $('#vmt').value.trim(),
    sendPort: Number($('#send-port').value),
    receivePort: Number($('#receive-port').value),
  };
}

// Browsers let sound start only after the presenter touched the page; until then the context
// stays suspended (pictures and decoding go on).
function resumeSound() {
  audioContext.resume().catch(() => {});
}

async function logIn() {
  resumeSound();
  if (session) session.shut();
  session = newSession();
  await session.open(formValues());
}

// Asks to start until the service takes it: it refuses while camera and microphone are not
// both open yet.
async function startSending(attempts = 1) {
  const role = Number($('#role').value);
  for (let attempt = 1; ; attempt++) {
    try {
      await session.start(role);
      session.error = '';
      render();
      return;
    } catch (error) {
      if (attempt >= attempts) throw error;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

const reportErrors = (action) => async (event) => {
  if (event) event.preventDefault();
  try {
    await action();
  } catch (error) {
    if (session) session.fail(error.message);
    else $('#error').textContent = error.message;
  }
};

$('#login').addEventListener('submit', reportErrors(logIn));
$('#start-button').addEventListener('click', reportErrors(() => startSending()));
$('#stop-button').addEventListener('click', reportErrors(() => session.stop()));
$('#logout-button').addEventListener('click', reportErrors(() => session.logout()));

function fillFromQuery() {
  const query = new URLSearchParams(location.search);
  const fields = { vmt: '#vmt', send: '#send-port', receive: '#receive-port', role: '#role' };
  for (const [name, selector] of Object.entries(fields)) {
    if (query.has(name)) $(selector).value = query.get(name);
  }
  return query.get('auto') === '1';
}

window.lumoPage = () => ({
  ...(session ? session.snapshot() : { state: 'idle', error: $('#error').textContent }),
  lyric: lyricLine,
  audioState: audioContext.state,
});

document.addEventListener('pointerdown', resumeSound);
render();
requestAnimationFrame(renderStats);
if (fillFromQuery()) {
  reportErrors(async () => {
    await logIn();
    await startSending(120);
  })();
}

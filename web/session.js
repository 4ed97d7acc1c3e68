// A page session over the WebSocket page link, as the live-room page runs it: the login
// connection, one connection per media channel (video 1, audio 1, ..., audio 3, registered in
// that order) and the lyric receiver; start and stop of sending for a role; answers to the
// service's media resets; notices on the login connection.

import { PageLink, LINK_PATH } from './link.js';
import { AudioChannel } from './audio.js';
import { VideoChannel } from './video.js';
import {
  MSG, STATUS, decodeAudioFrame, decodeLyricLine, decodeMediaReset, decodeMessage,
  decodeParamSets, decodeVideoFrame, encodeLogin, encodeMediaReset, encodeMessage, encodeRole,
} from './wire.js';

export const CHANNELS = 3;

export class PageSession {
  // host: "127.0.0.1:9004"; canvases: one per video channel; audioContext for the sound.
  constructor({ host, canvases, audioContext, onChange, onLyric }) {
    this.url = `ws://${host}${LINK_PATH}`;
    this.onChange = onChange;
    this.onLyric = onLyric;
    this.login = null;
    this.links = [];
    this.state = 'idle'; // idle, connecting, logged-in, sending, closed
    this.role = -1;
    this.error = '';
    this.resets = 0;
    this.notices = [];
    const report = (text) => this.fail(text);
    this.video = canvases.map((canvas) => new VideoChannel(canvas, report));
    this.audio = canvases.map(() => new AudioChannel(audioContext, report));
  }

  setState(state) {
    this.state = state;
    this.onChange();
  }

  fail(text) {
    this.error = text;
    this.onChange();
  }

  async request(link, msgId, payload) {
    return link.request(encodeMessage(msgId, payload), msgId, decodeMessage);
  }

  // Logs in with the media server's address and ports, registers the six channels and the
  // lyric receiver.
  async open({ vmtIp, sendPort, receivePort, force = 1 }) {
    this.error = '';
    this.setState('connecting');
    try {
      this.login = await new PageLink(this.url).open();
      this.login.onMessage = (bytes) => this.notice(bytes);
      this.login.onClose = () => this.closed('the login connection closed');
      const reply = await this.request(this.login, MSG.LOGIN, encodeLogin({ vmtIp, sendPort, receivePort, force }));
      if (reply.head.status !== STATUS.OK) {
        throw new Error(reply.head.status === STATUS.LOGIN_REFUSED ? 'login refused' : 'login failed');
      }
      for (let n = 0; n < CHANNELS; n++) {
        await this.openVideo(n);
        await this.openAudio(n);
      }
      const lyrics = await new PageLink(this.url).open();
      lyrics.onMessage = (bytes) => {
        const line = decodeLyricLine(bytes);
        if (line) this.onLyric(line);
      };
      lyrics.send(encodeMessage(MSG.INFO_OPEN));
      this.links.push(lyrics);
      this.setState('logged-in');
    } catch (error) {
      this.fail(error.message);
      this.shut();
      this.setState('closed');
      throw error;
    }
  }

  async openVideo(n) {
    const link = await new PageLink(this.url).open();
    this.links.push(link);
    const reply = await this.request(link, MSG.VIDEO1_OPEN + 2 * n);
    const sets = decodeParamSets(reply.payload);
    if (reply.head.status !== STATUS.OK || !sets) throw new Error(`video channel ${n + 1} not registered`);
    await this.video[n].configure(sets.sps, sets.pps);
    link.onMessage = (bytes) => {
      const frame = decodeVideoFrame(bytes);
      if (frame) this.video[n].push(frame);
    };
  }

  async openAudio(n) {
    const link = await new PageLink(this.url).open();
    this.links.push(link);
    const reply = await this.request(link, MSG.VIDEO1_OPEN + 2 * n + 1);
    if (reply.head.status !== STATUS.OK) throw new Error(`audio channel ${n + 1} not registered`);
    await this.audio[n].configure();
    link.onMessage = (bytes) => {
      const frame = decodeAudioFrame(bytes);
      if (frame) this.audio[n].push(frame);
    };
  }

  // Starts sending for role 0..2; the presenter's own channel is then the role's.
  async start(role) {
    const reply = await this.request(this.login, MSG.START_PLAY, encodeRole(role));
    if (reply.head.status !== STATUS.OK) throw new Error('start refused (camera and microphone open?)');
    this.role = role;
    // The presenter's own voice is not played back here: it would echo.
    this.audio.forEach((channel, n) => { channel.muted = n === role; });
    this.setState('sending');
  }

  async stop() {
    const reply = await this.request(this.login, MSG.STOP_PLAY);
    if (reply.head.status !== STATUS.OK) throw new Error('stop refused');
    this.role = -1;
    this.setState('logged-in');
  }

  // Messages on the login connection that answer no request.
  notice(bytes) {
    const message = decodeMessage(bytes);
    if (!message) return;
    const { head, payload } = message;
    this.notices.push(head.msgId);
    if (head.msgId === MSG.MEDIA_RESET) {
      this.mediaReset(payload);
    } else if (head.msgId === MSG.CAMERA_CLOSED) {
      this.fail('the camera was closed');
    } else if (head.msgId === MSG.TIMEOUT) {
      this.fail('the media server does not answer');
    }
  }

  // The service asks for a stream restart: the channel's decoder drops what it holds and waits
  // for a key frame, then the page confirms with the same record.
  mediaReset(payload) {
    const reset = decodeMediaReset(payload);
    if (!reset || reset.type > 1 || reset.channel >= CHANNELS) return;
    (reset.type === 0 ? this.video : this.audio)[reset.channel].reset();
    this.resets++;
    this.login.send(encodeMessage(MSG.MEDIA_RESET, encodeMediaReset(reset)));
    this.onChange();
  }

  closed(why) {
    if (this.state === 'closed' || this.state === 'idle') return;
    this.fail(why);
    this.shut();
    this.setState('closed');
  }

  logout() {
    if (this.login && this.login.isOpen) this.login.send(encodeMessage(MSG.LOGOUT));
    this.shut();
    this.setState('idle');
  }

  shut() {
    const login = this.login;
    this.login = null;
    if (login) {
      login.onClose = () => {};
      login.close();
    }
    for (const link of this.links.splice(0)) link.close();
    this.video.forEach((channel) => channel.close());
    this.audio.forEach((channel) => channel.close());
  }

  // The page's own state, for the status line and for tests.
  snapshot() {
    return {
      state: this.state,
      role: this.role,
      error: this.error,
      resets: this.resets,
      video: this.video.map((channel) => ({ ...channel.stats, recentStampsMs: [...channel.stats.recentStampsMs], codec: channel.codec })),
      audio: this.audio.map((channel) => ({ ...channel.stats })),
    };
  }
}

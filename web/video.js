// One video channel: H.264 access units from the page link decoded with WebCodecs' VideoDecoder
// and drawn onto a canvas. Configured from the parameter sets of the channel registration;
// a key frame that carries other parameter sets configures the decoder again.

import { avcCodecString, avcDescription, splitAnnexB, toLengthPrefixed } from './wire.js';

// Stamps of the last decoded frames kept in the state, for the frame rate.
const RECENT_STAMPS = 200;

const sameBytes = (a, b) => a && b && a.length === b.length && a.every((value, i) => value === b[i]);

export class VideoChannel {
  constructor(canvas, onError) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.onError = onError;
    this.decoder = null;
    this.sps = null;
    this.pps = null;
    this.codec = '';
    this.waitingForKey = true;
    this.stats = { received: 0, decoded: 0, width: 0, height: 0, errors: 0, recentStampsMs: [] };
  }

  // Parameter sets from the channel registration (NAL header byte first, no start code).
  async configure(sps, pps) {
    const config = {
      codec: avcCodecString(sps),
      description: avcDescription(sps, pps),
      optimizeForLatency: true,
    };
    const support = await VideoDecoder.isConfigSupported(config);
    if (!support.supported) throw new Error(`this browser cannot decode ${config.codec}`);
    this.close();
    this.decoder = new VideoDecoder({
      output: (frame) => this.draw(frame),
      error: (error) => {
        this.stats.errors++;
        this.onError(`video decoder: ${error.message}`);
        this.decoder = null;
        this.waitingForKey = true;
        this.configure(this.sps, this.pps).catch((e) => this.onError(e.message));
      },
    });
    this.decoder.configure(config);
    this.sps = sps;
    this.pps = pps;
    this.codec = config.codec;
    this.waitingForKey = true;
  }

  // One access unit (Annex B) with its key flag and millisecond stamp.
  push({ key, stamp, data }) {
    this.stats.received++;
    if (key) this.takeParameterSets(data);
    if (!this.decoder || this.decoder.state !== 'configured') return;
    if (this.waitingForKey && !key) return;
    this.waitingForKey = false;
    this.decoder.decode(new EncodedVideoChunk({
      type: key ? 'key' : 'delta',
      timestamp: stamp * 1000,
      data: toLengthPrefixed(data),
    }));
  }

  takeParameterSets(data) {
    const units = splitAnnexB(data);
    const sps = units.find((nal) => (nal[0] & 0x1f) === 7);
    const pps = units.find((nal) => (nal[0] & 0x1f) === 8);
    if (sps && pps && (!sameBytes(sps, this.sps) || !sameBytes(pps, this.pps))) {
      this.sps = sps.slice();
      this.pps = pps.slice();
      this.configure(this.sps, this.pps).catch((error) => this.onError(error.message));
    }
  }

  draw(frame) {
    const stamp = frame.timestamp / 1000;
    if (this.canvas.width !== frame.displayWidth || this.canvas.height !== frame.displayHeight) {
      this.canvas.width = frame.displayWidth;
      this.canvas.height = frame.displayHeight;
    }
    this.context.drawImage(frame, 0, 0);
    this.stats.width = frame.displayWidth;
    this.stats.height = frame.displayHeight;
    this.stats.decoded++;
    this.stats.recentStampsMs.push(stamp);
    if (this.stats.recentStampsMs.length > RECENT_STAMPS) this.stats.recentStampsMs.shift();
    frame.close();
  }

  // The stream restarts: drop what is queued and wait for the next key frame.
  reset() {
    if (this.decoder && this.decoder.state === 'configured') {
      this.decoder.reset();
      this.decoder.configure({ codec: this.codec, description: avcDescription(this.sps, this.pps), optimizeForLatency: true });
    }
    this.waitingForKey = true;
  }

  close() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
  }
}

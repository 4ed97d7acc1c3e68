// One audio channel: raw AAC frames from the page link decoded with WebCodecs' AudioDecoder and
// played through Web Audio, each decoded block scheduled right after the one before. The level
// of what was decoded (RMS in dBFS) is kept for the meter.
//
// The page link carries raw AAC frames without their configuration; the voice encoder's stream
// is AAC-LC, 44100 Hz, mono, which is what the decoder is configured for.

import { aacLcConfig } from './wire.js';

export const VOICE_SAMPLE_RATE = 44100;
export const VOICE_CHANNELS = 1;
const SILENCE_DB = -100;
// Playback starts this far behind the first block, to ride out uneven arrival.
const START_DELAY_S = 0.15;

export class AudioChannel {
  constructor(audioContext, onError) {
    this.audio = audioContext;
    this.onError = onError;
    this.decoder = null;
    this.playAt = 0;
    this.muted = false;
    this.stats = { received: 0, decoded: 0, levelDb: SILENCE_DB, peakDb: SILENCE_DB, errors: 0 };
  }

  async configure() {
    const config = {
      codec: 'mp4a.40.2',
      sampleRate: VOICE_SAMPLE_RATE,
      numberOfChannels: VOICE_CHANNELS,
      description: aacLcConfig(VOICE_SAMPLE_RATE, VOICE_CHANNELS),
    };
    const support = await AudioDecoder.isConfigSupported(config);
    if (!support.supported) throw new Error('this browser cannot decode AAC');
    this.close();
    this.decoder = new AudioDecoder({
      output: (data) => this.play(data),
      error: (error) => {
        this.stats.errors++;
        this.onError(`audio decoder: ${error.message}`);
        this.decoder = null;
      },
    });
    this.decoder.configure(config);
  }

  push({ stamp, data }) {
    this.stats.received++;
    if (!this.decoder || this.decoder.state !== 'configured' || data.length === 0) return;
    this.decoder.decode(new EncodedAudioChunk({ type: 'key', timestamp: stamp * 1000, data }));
  }

  play(data) {
    const buffer = this.audio.createBuffer(data.numberOfChannels, data.numberOfFrames, data.sampleRate);
    let sumSquares = 0;
    for (let channel = 0; channel < data.numberOfChannels; channel++) {
      const samples = new Float32Array(data.numberOfFrames);
      data.copyTo(samples, { planeIndex: channel, format: 'f32-planar' });
      buffer.copyToChannel(samples, channel);
      for (const sample of samples) sumSquares += sample * sample;
    }
    const rms = Math.sqrt(sumSquares / Math.max(1, data.numberOfFrames * data.numberOfChannels));
    this.stats.levelDb = rms > 0 ? Math.max(SILENCE_DB, 20 * Math.log10(rms)) : SILENCE_DB;
    this.stats.peakDb = Math.max(this.stats.peakDb, this.stats.levelDb);
    this.stats.decoded++;
    data.close();
    if (this.muted) return;
    const source = this.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(this.audio.destination);
    const now = this.audio.currentTime;
    if (this.playAt < now) this.playAt = now + START_DELAY_S;
    source.start(this.playAt);
    this.playAt += buffer.duration;
  }

  // The stream restarts: drop what is queued.
  reset() {
    if (this.decoder && this.decoder.state === 'configured') {
      this.decoder.reset();
      this.configure().catch((error) => this.onError(error.message));
    }
  }

  close() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
  }
}

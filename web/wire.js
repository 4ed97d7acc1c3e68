// Byte formats of the page link, as pure functions over Uint8Array: the 20-byte message header
// (five big-endian words), the login record, the parameter sets of a video channel reply, the
// media frame headers written on channel connections, and the media reset record.

export const HEAD_BYTES = 20;

export const MSG = Object.freeze({
  LOGIN: 1,
  LOGOUT: 2,
  START_PLAY: 4,
  STOP_PLAY: 5,
  VIDEO1_OPEN: 11, // video n: 11 + 2 (n - 1); audio n: 12 + 2 (n - 1)
  NOTIFY: 18,
  TIMEOUT: 19,
  MEDIA_RESET: 22,
  MEDIA_ERROR: 23,
  CAMERA_CLOSED: 25,
  INFO_OPEN: 94,
});

export const STATUS = Object.freeze({ FAILED: 0, OK: 1, LOGIN_REFUSED: 2 });

// One framed message: the header with msgId and the payload length, then the payload.
export function encodeMessage(msgId, payload = new Uint8Array(0), reserved0 = 0, reserved1 = 0) {
  const out = new Uint8Array(HEAD_BYTES + payload.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, reserved0);
  view.setUint32(4, reserved1);
  view.setUint32(8, msgId);
  view.setUint32(12, 0);
  view.setUint32(16, payload.length);
  out.set(payload, HEAD_BYTES);
  return out;
}

// The header and payload of one framed message, or null when the bytes are not one message.
export function decodeMessage(bytes) {
  if (bytes.length < HEAD_BYTES) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const head = {
    reserved0: view.getUint32(0),
    reserved1: view.getUint32(4),
    msgId: view.getUint32(8),
    status: view.getUint32(12),
    dataLen: view.getUint32(16),
  };
  if (bytes.length !== HEAD_BYTES + head.dataLen) return null;
  return { head, payload: bytes.subarray(HEAD_BYTES) };
}

// The 584-byte login record: the media server's dotted address, its send and receive ports,
// room type, registration words, force flag, two texts and the 16-byte ticket (words big-endian).
export function encodeLogin({ vmtIp, sendPort, receivePort, force = 0, text1 = 'page',
                              regWord1 = 0, regWord2 = 0, ticket = new Uint8Array(16) }) {
  const out = new Uint8Array(584);
  const view = new DataView(out.buffer);
  const ascii = new TextEncoder();
  out.set(ascii.encode(vmtIp).subarray(0, 15), 0);
  view.setUint32(16, sendPort);
  view.setUint32(20, receivePort);
  view.setUint32(40, 0); // room type
  view.setUint32(44, regWord1);
  view.setUint32(48, regWord2);
  view.setUint32(52, force);
  out.set(ascii.encode(text1).subarray(0, 255), 56);
  out.set(ticket.subarray(0, 16), 568);
  return out;
}

// The role word of a start request (network order).
export function encodeRole(role) {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, role);
  return out;
}

// The parameter sets of a video channel reply: index 0 with the SPS, index 1 with the PPS, each
// as index, length (big-endian words) and bytes. Null when the payload does not hold both.
export function decodeParamSets(payload) {
  const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
  const sets = [];
  let at = 0;
  while (at + 8 <= payload.length) {
    const length = view.getUint32(at + 4);
    if (at + 8 + length > payload.length) return null;
    sets[view.getUint32(at)] = payload.slice(at + 8, at + 8 + length);
    at += 8 + length;
  }
  return sets[0] && sets[1] && sets[0].length >= 4 ? { sps: sets[0], pps: sets[1] } : null;
}

// Media frames on channel connections, one frame per WebSocket message:
//   video: 1, key flag, stamp (LE), length (LE), H.264 access unit (Annex B)
//   audio: length (LE), stamp (LE), raw AAC frame
//   lyric: stamp (BE), length (BE), UTF-8 text
export function decodeVideoFrame(bytes) {
  if (bytes.length < 10 || bytes[0] !== 1) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(6, true);
  if (bytes.length !== 10 + length) return null;
  return { key: bytes[1] === 1, stamp: view.getUint32(2, true), data: bytes.subarray(10) };
}

export function decodeAudioFrame(bytes) {
  if (bytes.length < 8) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(0, true);
  if (bytes.length !== 8 + length) return null;
  return { stamp: view.getUint32(4, true), data: bytes.subarray(8) };
}

export function decodeLyricLine(bytes) {
  if (bytes.length < 8) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(4);
  if (bytes.length !== 8 + length) return null;
  const text = new TextDecoder().decode(bytes.subarray(8)).replace(/\0+$/, '');
  return { stamp: view.getUint32(0), text };
}

// The 8-byte media reset record: type (0 video, 1 audio) and channel (0..2), big-endian.
export function decodeMediaReset(payload) {
  if (payload.length !== 8) return null;
  const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
  return { type: view.getUint32(0), channel: view.getUint32(4) };
}

export function encodeMediaReset({ type, channel }) {
  const out = new Uint8Array(8);
  const view = new DataView(out.buffer);
  view.setUint32(0, type);
  view.setUint32(4, channel);
  return out;
}

// ---- H.264 ---------------------------------------------------------------------------------

const hex2 = (byte) => byte.toString(16).padStart(2, '0');

// The codec string of an SPS (NAL header byte first): avc1.PPCCLL from profile_idc, the
// constraint flags and level_idc.
export function avcCodecString(sps) {
  return `avc1.${hex2(sps[1])}${hex2(sps[2])}${hex2(sps[3])}`;
}

// The AVCDecoderConfigurationRecord of one SPS and one PPS, with 4-byte NAL lengths.
export function avcDescription(sps, pps) {
  const out = new Uint8Array(11 + sps.length + pps.length);
  out.set([1, sps[1], sps[2], sps[3], 0xff, 0xe1, sps.length >> 8, sps.length & 0xff], 0);
  out.set(sps, 8);
  let at = 8 + sps.length;
  out.set([1, pps.length >> 8, pps.length & 0xff], at);
  out.set(pps, at + 3);
  return out;
}

// The NAL units of an Annex-B access unit, each without its start code.
export function splitAnnexB(bytes) {
  const starts = [];
  for (let i = 0; i + 2 < bytes.length; i++) {
    if (bytes[i] === 0 && bytes[i + 1] === 0 && bytes[i + 2] === 1) {
      starts.push(i + 3);
      i += 2;
    }
  }
  return starts.map((start, n) => {
    let end = n + 1 < starts.length ? starts[n + 1] - 3 : bytes.length;
    while (end > start && bytes[end - 1] === 0) end--; // zero of a 4-byte start code
    return bytes.subarray(start, end);
  });
}

// An Annex-B access unit in the length-prefixed form the description announces; parameter
// sets inside it are left out (the decoder has them from the description).
export function toLengthPrefixed(bytes) {
  const units = splitAnnexB(bytes).filter((nal) => nal.length > 0 && ![7, 8].includes(nal[0] & 0x1f));
  const out = new Uint8Array(units.reduce((sum, nal) => sum + 4 + nal.length, 0));
  const view = new DataView(out.buffer);
  let at = 0;
  for (const nal of units) {
    view.setUint32(at, nal.length);
    out.set(nal, at + 4);
    at += 4 + nal.length;
  }
  return out;
}

// ---- AAC -----------------------------------------------------------------------------------

const AAC_RATES = [96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000];

// The two-byte AudioSpecificConfig of AAC-LC at a sampling rate with a channel count.
export function aacLcConfig(sampleRate, channels) {
  const index = AAC_RATES.indexOf(sampleRate);
  if (index < 0) throw new Error(`no AAC rate index for ${sampleRate} Hz`);
  return new Uint8Array([(2 << 3) | (index >> 1), ((index & 1) << 7) | (channels << 3)]);
}

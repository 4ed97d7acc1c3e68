// The page's byte formats against the service's: headers, login record, parameter sets, media
// frame headers, the H.264 description and the AAC configuration. Run with node --test.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  HEAD_BYTES, MSG, aacLcConfig, avcCodecString, avcDescription, decodeAudioFrame, decodeLyricLine,
  decodeMediaReset, decodeMessage, decodeParamSets, decodeVideoFrame, encodeLogin, encodeMediaReset,
  encodeMessage, encodeRole, splitAnnexB, toLengthPrefixed,
} from '../wire.js';

const bytes = (...values) => new Uint8Array(values);

test('a message is five big-endian header words and its payload', () => {
  const message = encodeMessage(MSG.START_PLAY, encodeRole(2), 7, 9);
  assert.deepEqual(message, bytes(0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2));
  const { head, payload } = decodeMessage(message);
  assert.deepEqual(head, { reserved0: 7, reserved1: 9, msgId: 4, status: 0, dataLen: 4 });
  assert.deepEqual(payload, bytes(0, 0, 0, 2));
});

test('bytes that are not exactly one message decode to null', () => {
  const whole = encodeMessage(MSG.NOTIFY, bytes(1, 2, 3));
  for (const cut of [whole.subarray(0, HEAD_BYTES - 1), whole.subarray(0, whole.length - 1)]) {
    assert.equal(decodeMessage(cut), null);
  }
  assert.equal(decodeMessage(new Uint8Array([...whole, 0])), null);
});

test('login record puts the address, ports and force flag where the service reads them', () => {
  const record = encodeLogin({ vmtIp: '10.0.0.9', sendPort: 9100, receivePort: 9101, force: 1 });
  const view = new DataView(record.buffer);
  assert.equal(record.length, 584);
  assert.equal(new TextDecoder().decode(record.subarray(0, 8)), '10.0.0.9');
  assert.equal(record[8], 0);
  assert.equal(view.getUint32(16), 9100);
  assert.equal(view.getUint32(20), 9101);
  assert.equal(view.getUint32(52), 1);
  assert.equal(new TextDecoder().decode(record.subarray(56, 60)), 'page');
});

test('parameter sets of a video channel reply, and a payload without them', () => {
  const sps = bytes(0x67, 0x42, 0xc0, 0x1e, 0x95);
  const pps = bytes(0x68, 0xce, 0x3c, 0x80);
  const payload = bytes(0, 0, 0, 0, 0, 0, 0, 5, ...sps, 0, 0, 0, 1, 0, 0, 0, 4, ...pps);
  assert.deepEqual(decodeParamSets(payload), { sps, pps });
  assert.equal(decodeParamSets(new Uint8Array(0)), null);
  assert.equal(decodeParamSets(payload.subarray(0, payload.length - 1)), null);
  assert.equal(avcCodecString(sps), 'avc1.42c01e');
  assert.deepEqual(avcDescription(sps, pps),
    bytes(1, 0x42, 0xc0, 0x1e, 0xff, 0xe1, 0, 5, ...sps, 1, 0, 4, ...pps));
});

test('media frame headers as the page senders write them', () => {
  const video = bytes(1, 1, 40, 0, 0, 0, 3, 0, 0, 0, 0xaa, 0xbb, 0xcc);
  assert.deepEqual(decodeVideoFrame(video), { key: true, stamp: 40, data: bytes(0xaa, 0xbb, 0xcc) });
  assert.equal(decodeVideoFrame(video.subarray(0, 12)), null);
  const audio = bytes(2, 0, 0, 0, 23, 0, 0, 0, 0x21, 0x10);
  assert.deepEqual(decodeAudioFrame(audio), { stamp: 23, data: bytes(0x21, 0x10) });
  const lyric = bytes(0, 0, 5, 0xdc, 0, 0, 0, 5, 0x6c, 0x61, 0x20, 0x6c, 0x61);
  assert.deepEqual(decodeLyricLine(lyric), { stamp: 1500, text: 'la la' });
});

test('media reset record round trip', () => {
  const record = encodeMediaReset({ type: 1, channel: 2 });
  assert.deepEqual(record, bytes(0, 0, 0, 1, 0, 0, 0, 2));
  assert.deepEqual(decodeMediaReset(record), { type: 1, channel: 2 });
  assert.equal(decodeMediaReset(record.subarray(0, 7)), null);
});

test('Annex-B access unit becomes length-prefixed without its parameter sets', () => {
  const unit = bytes(0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 9, 8, 7, 0, 0, 1, 0x65, 6);
  assert.deepEqual(splitAnnexB(unit).map((nal) => nal[0]), [0x67, 0x68, 0x65, 0x65]);
  assert.deepEqual(toLengthPrefixed(unit), bytes(0, 0, 0, 4, 0x65, 9, 8, 7, 0, 0, 0, 2, 0x65, 6));
});

test('AAC-LC configuration of the voice stream', () => {
  assert.deepEqual(aacLcConfig(44100, 1), bytes(0x12, 0x08));
  assert.deepEqual(aacLcConfig(48000, 2), bytes(0x11, 0x90));
  assert.throws(() => aacLcConfig(44000, 1));
});

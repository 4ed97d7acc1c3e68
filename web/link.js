// One page connection over the WebSocket page link: every binary message is one framed page
// message (or, on a channel connection, one media frame). Requests are answered in order on the
// same connection; what arrives while no request waits for it goes to onMessage.

export const LINK_PATH = '/link';

export class PageLink {
  // url: the ws:// address of the page link.
  constructor(url) {
    this.url = url;
    this.socket = null;
    this.waiting = []; // requests waiting for their reply: { msgId, resolve, reject, timer }
    this.onMessage = () => {}; // (Uint8Array) for everything that is not an awaited reply
    this.onClose = () => {};
  }

  open(timeoutMs = 5000) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(this.url);
      socket.binaryType = 'arraybuffer';
      const timer = setTimeout(() => {
        socket.close();
        reject(new Error('the page link did not open'));
      }, timeoutMs);
      socket.onopen = () => {
        clearTimeout(timer);
        this.socket = socket;
        resolve(this);
      };
      socket.onerror = () => {
        clearTimeout(timer);
        reject(new Error(`cannot open ${this.url} (service not running, or this page's origin is not allowed)`));
      };
      socket.onmessage = (event) => this.receive(new Uint8Array(event.data));
      socket.onclose = () => {
        this.socket = null;
        for (const one of this.waiting.splice(0)) {
          clearTimeout(one.timer);
          one.reject(new Error('the page link closed'));
        }
        this.onClose();
      };
    });
  }

  get isOpen() {
    return this.socket !== null && this.socket.readyState === WebSocket.OPEN;
  }

  send(bytes) {
    if (!this.isOpen) throw new Error('the page link is closed');
    this.socket.send(bytes);
  }

  // Sends a framed message and resolves with the next message carrying the same id
  // ({ head, payload } from decode).
  request(bytes, msgId, decode, timeoutMs = 5000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting = this.waiting.filter((one) => one.timer !== timer);
        reject(new Error(`no reply to message ${msgId}`));
      }, timeoutMs);
      this.waiting.push({ msgId, decode, resolve, reject, timer });
      try {
        this.send(bytes);
      } catch (error) {
        clearTimeout(timer);
        this.waiting.pop();
        reject(error);
      }
    });
  }

  receive(bytes) {
    const first = this.waiting[0];
    if (first) {
      const message = first.decode(bytes);
      if (message && message.head.msgId === first.msgId) {
        this.waiting.shift();
        clearTimeout(first.timer);
        first.resolve(message);
        return;
      }
    }
    this.onMessage(bytes);
  }

  close() {
    if (this.socket) this.socket.close();
  }
}

// The board's web page: an 80 x 25 PC terminal on the board's line, over one
// WebSocket at /line on the page's own host.
//
// What crosses the socket:
//   board to page  text messages: the board's screen, already in the form
//                  this terminal shows (code page 437 as Unicode, only the
//                  control sequences a PC's ANSI driver knows);
//                  binary messages: the line's bytes as they are, from the
//                  start of a ZMODEM transfer until the page says it is over.
//   page to board  text messages: the caller's keys (and pastes);
//                  binary messages, first byte 0: bytes for the line as they
//                  are (the page's side of a transfer);
//                  binary messages, first byte 1 and a decimal count: the
//                  transfer is over after that many of the line's bytes;
//                  the board sends the rest again as text, and its next text
//                  message is the first after the transfer.
// The status line says Connecting, Connected, then Busy (the board closed
// the socket with the reason "busy") or Hung up.
(function () {
  'use strict';

  // The PC's sixteen colours as its VGA shows them, by ANSI colour; the
  // board's bright colours come as bold, which is drawn in the bright colour
  // and never in a bold face.
  var theme = {
    foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', brightBlack: '#555555',
    red: '#aa0000', brightRed: '#ff5555',
    green: '#00aa00', brightGreen: '#55ff55',
    yellow: '#aa5500', brightYellow: '#ffff55',
    blue: '#0000aa', brightBlue: '#5555ff',
    magenta: '#aa00aa', brightMagenta: '#ff55ff',
    cyan: '#00aaaa', brightCyan: '#55ffff',
    white: '#aaaaaa', brightWhite: '#ffffff'
  };
  // The PC's own fonts first, where the caller has one of them; the line
  // drawing and block characters are drawn by the terminal itself, whole
  // cells without gaps, whatever the font.
  var fonts = "'Px437 IBM VGA 8x16', 'Px437 IBM VGA8', 'Perfect DOS VGA 437', " +
    "'Less Perfect DOS VGA', 'Web437 IBM VGA 8x16', 'DejaVu Sans Mono', 'Liberation Mono', " +
    "'Consolas', 'Courier New', monospace";

  var COLS = 80;
  var ROWS = 25;
  // Characters of keys or a paste in one message: at most 12 KiB of UTF-8,
  // under the board's 16 KiB cap for a message.
  var KEY_PIECE = 4096;
  // Bytes of a file read at once, and of the line in one message.
  var FILE_PIECE = 8192;
  var LINE_PIECE = 8192;
  // What may wait in the socket before the page sends more: the board
  // stops reading the socket while its line is behind, so this keeps a long
  // paste or an upload at the rate the line takes.
  var BACKLOG = 64 * 1024;

  function element(id) {
    return document.getElementById(id);
  }
  var status = element('status');
  var panel = {
    box: element('transfer'),
    text: element('transfer-text'),
    progress: element('transfer-progress'),
    pick: element('transfer-pick'),
    files: element('transfer-files'),
    cancel: element('transfer-cancel')
  };

  function show(state, text) {
    status.setAttribute('data-state', state);
    status.textContent = text;
  }

  var term = new Terminal({
    cols: COLS, rows: ROWS, scrollback: 0, fontFamily: fonts, fontSize: 16, lineHeight: 1,
    letterSpacing: 0, fontWeight: 'normal', fontWeightBold: 'normal',
    drawBoldTextInBrightColors: true, customGlyphs: true, cursorBlink: true, theme: theme
  });
  var fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(element('screen'));
  // The terminal's own drawing of box and block characters needs WebGL;
  // without it the font draws them.
  try {
    var webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(function () { webgl.dispose(); });
    term.loadAddon(webgl);
  } catch (e) {
    console.warn('WebGL is not available; the font draws the line drawing', e);
  }
  window.orbinexTerminal = term;

  // The terminal as large as the window (what of it shows above a phone's
  // keyboard) lets it be: the largest font at which the fit addon finds room
  // for 80 x 25. The whole screen always shows, the cursor's row with it.
  function fitScreen() {
    var board = element('board');
    var view = window.visualViewport;
    board.style.width = (view ? view.width : window.innerWidth) + 'px';
    board.style.height = (view ? view.height : window.innerHeight) + 'px';
    board.style.left = (view ? view.offsetLeft : 0) + 'px';
    board.style.top = (view ? view.offsetTop : 0) + 'px';
    var low = 2;
    var high = 128;
    while (high - low > 0.25) {
      var size = (low + high) / 2;
      term.options.fontSize = size;
      var room = fit.proposeDimensions();
      if (room && room.cols >= COLS && room.rows >= ROWS) low = size;
      else high = size;
    }
    term.options.fontSize = low;
  }
  fitScreen();
  window.addEventListener('resize', fitScreen);
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', fitScreen);
    window.visualViewport.addEventListener('scroll', fitScreen);
  }
  if (document.fonts) document.fonts.ready.then(fitScreen);

  // The PC's speaker: a short beep for the bell, once a key has let the
  // page make sounds.
  var audio = null;
  term.onBell(function () {
    if (!audio) return;
    var tone = audio.createOscillator();
    var volume = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 800;
    volume.gain.value = 0.05;
    tone.connect(volume).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.15);
  });

  var scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  var socket = new WebSocket(scheme + location.host + '/line', 'orbinex');
  socket.binaryType = 'arraybuffer';

  // Keys and pastes wait here for room in the socket.
  var keys = [];
  var keysTimer = null;
  function sendWaitingKeys() {
    while (keys.length && socket.readyState === WebSocket.OPEN) {
      if (socket.bufferedAmount >= BACKLOG) {
        if (!keysTimer) {
          keysTimer = setTimeout(function () {
            keysTimer = null;
            sendWaitingKeys();
          }, 10);
        }
        return;
      }
      socket.send(keys.shift());
    }
  }
  function sendKeys(data) {
    for (var start = 0; start < data.length;) {
      var end = Math.min(start + KEY_PIECE, data.length);
      if (end < data.length) {
        // A piece never ends inside a character or a key's sequence.
        var code = data.charCodeAt(end - 1);
        if (code >= 0xd800 && code <= 0xdbff) --end;
        var escape = data.lastIndexOf('\x1b', end - 1);
        if (escape > start && end - escape < 16) end = escape;
      }
      keys.push(data.substring(start, end));
      start = end;
    }
    sendWaitingKeys();
  }

  function sendLineBytes(octets) {
    if (socket.readyState !== WebSocket.OPEN) return;
    for (var start = 0; start < octets.length; start += LINE_PIECE) {
      var piece = octets.slice(start, start + LINE_PIECE);
      var message = new Uint8Array(piece.length + 1);
      message[0] = 0;
      message.set(piece, 1);
      socket.send(message);
    }
  }

  function roomInSocket() {
    return new Promise(function (resolve) {
      (function look() {
        if (socket.readyState !== WebSocket.OPEN || socket.bufferedAmount < BACKLOG) resolve();
        else setTimeout(look, 10);
      })();
    });
  }

  function bytesText(n) {
    return n.toLocaleString('en-US') + ' bytes';
  }

  // A file the board sent, saved by the browser under its name.
  function save(payloads, name) {
    var url = URL.createObjectURL(new Blob(payloads, {type: 'application/octet-stream'}));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  // The running transfer, from the board's first ZMODEM bytes until the
  // page has said where its part of the line's bytes ends; and whether the
  // page waits for the board's first text after it.
  var transfer = null;
  var afterTransfer = false;

  function Transfer() {
    var self = this;
    this.received = 0;  // the line's bytes since the transfer began
    this.detection = null;
    this.detectedOnce = false;
    this.session = null;
    this.ended = false;  // the session is over: what follows is the board's
    this.cancelled = false;
    this.sentry = new Zmodem.Sentry({
      to_terminal: function (octets) { self.toTerminal(octets); },
      sender: sendLineBytes,
      on_detect: function (detection) { self.detected(detection); },
      on_retract: function () { self.detection = null; }
    });
    // A start that never becomes a transfer is the board's text after all.
    this.startTimer = setTimeout(function () {
      if (!self.detectedOnce) self.finish(0);
    }, 3000);
    panel.box.hidden = false;
    panel.pick.hidden = true;
    panel.cancel.hidden = false;
    this.say('ZMODEM: starting', 0, 1);
  }

  Transfer.prototype.say = function (text, done, total) {
    panel.text.textContent = text;
    panel.progress.max = Math.max(total, 1);
    panel.progress.value = done;
  };

  Transfer.prototype.consume = function (data) {
    this.received += data.byteLength;
    this.sentry.consume(data);
  };

  // Bytes the ZMODEM library did not take: the header that started it and
  // noise during it are dropped; after the session, or after a start the
  // board's program gave up on, they are the board's; and when no header
  // ever came whole, everything was.
  Transfer.prototype.toTerminal = function (octets) {
    if (transfer !== this) return;
    if (this.ended) {
      this.finish(this.received - octets.length);
    } else if (!this.detection && !this.session) {
      if (this.detectedOnce) this.finish(this.received - octets.length);
      else if (this.received > 64) this.finish(0);
    }
  };

  Transfer.prototype.detected = function (detection) {
    this.detection = detection;
    this.detectedOnce = true;
    if (this.session) return;
    if (detection.get_session_role() === 'receive') this.receive(detection.confirm());
    else this.offerPicker();
  };

  // A download: every file offered is taken and saved by the browser.
  Transfer.prototype.receive = function (session) {
    var self = this;
    this.session = session;
    session.on('offer', function (offer) {
      var details = offer.get_details();
      var got = 0;
      if (self.cancelled) {
        offer.skip();
        return;
      }
      self.say('Receiving ' + details.name + ': ' + bytesText(0), 0, details.size);
      offer.on('input', function (payload) {
        got += payload.length;
        self.say('Receiving ' + details.name + ': ' + bytesText(got) + ' of ' +
          bytesText(details.size), got, details.size);
      });
      offer.accept().then(function (payloads) {
        save(payloads, details.name);
        self.say('Received ' + details.name + ' (' + bytesText(got) + ')', got, got);
      });
    });
    session.on('session_end', function () { self.ended = true; });
    session.start();
  };

  // An upload: the caller picks the files (a browser opens its file picker
  // only for a click).
  Transfer.prototype.offerPicker = function () {
    this.say('The board is ready for your files', 0, 1);
    panel.files.value = '';
    panel.pick.hidden = false;
  };

  Transfer.prototype.picked = function (files) {
    panel.pick.hidden = true;
    if (!files.length || !this.detection || this.session) return;
    this.send(this.detection.confirm(), files);
  };

  Transfer.prototype.send = function (session, files) {
    var self = this;
    this.session = session;
    session.on('session_end', function () { self.ended = true; });
    var total = files.reduce(function (sum, file) { return sum + file.size; }, 0);
    var done = 0;  // of the total, skipped files included
    var sent = 0;
    var skipped = [];
    var index = 0;
    function next() {
      if (self.cancelled) return Promise.resolve();
      if (index === files.length) return session.close();
      var file = files[index++];
      var left = files.slice(index - 1).reduce(function (sum, f) { return sum + f.size; }, 0);
      return session.send_offer({
        name: file.name, size: file.size, mtime: new Date(file.lastModified),
        files_remaining: files.length - index + 1, bytes_remaining: left
      }).then(function (xfer) {
        if (!xfer) {
          // The board would not take it: it has a file of that name.
          skipped.push(file.name);
          done += file.size;
          return next();
        }
        var offset = xfer.get_offset();
        function piece() {
          if (self.cancelled) return Promise.resolve();
          if (offset >= file.size) return xfer.end().then(next);
          return roomInSocket()
            .then(function () { return file.slice(offset, offset + FILE_PIECE).arrayBuffer(); })
            .then(function (buffer) {
              if (self.cancelled) return;
              xfer.send(new Uint8Array(buffer));
              offset += buffer.byteLength;
              done += buffer.byteLength;
              sent += buffer.byteLength;
              self.say('Sending ' + file.name + ': ' + bytesText(offset) + ' of ' +
                bytesText(file.size), done, total);
              return piece();
            });
        }
        return piece();
      });
    }
    next().then(function () {
      if (self.cancelled) return;
      var word = 'Sent ' + bytesText(sent);
      if (skipped.length) word += '; the board already has ' + skipped.join(', ');
      self.say(word, 1, 1);
    }).catch(function (error) {
      self.say('The upload stopped: ' + error, 0, 1);
    });
  };

  // Cancel: the transfer is broken off both ways (ZMODEM's abort), and the
  // line's bytes from here on are the board's again.
  Transfer.prototype.cancel = function () {
    this.cancelled = true;
    if (this.session && !this.ended) {
      try {
        this.session.abort();
      } catch (e) {
        console.warn('abort', e);
      }
    } else if (this.detection) {
      this.detection.deny();
    }
    this.say('Cancelled', 0, 1);
    this.finish(this.received);
  };

  Transfer.prototype.finish = function (offset) {
    if (transfer !== this) return;
    clearTimeout(this.startTimer);
    transfer = null;
    afterTransfer = true;
    panel.pick.hidden = true;
    panel.cancel.hidden = true;
    if (socket.readyState === WebSocket.OPEN) {
      var count = String(Math.max(offset, 0));
      var message = new Uint8Array(count.length + 1);
      message[0] = 1;
      for (var i = 0; i < count.length; ++i) message[i + 1] = count.charCodeAt(i);
      socket.send(message);
    }
    term.focus();
  };

  function picked() {
    var files = Array.prototype.slice.call(panel.files.files);
    if (transfer && files.length) transfer.picked(files);
  }
  panel.files.addEventListener('change', picked);
  panel.files.addEventListener('input', picked);
  panel.cancel.addEventListener('click', function () {
    if (transfer) transfer.cancel();
  });

  socket.onopen = function () {
    show('connected', 'Connected');
    term.focus();
  };
  socket.onmessage = function (event) {
    if (typeof event.data === 'string') {
      afterTransfer = false;
      term.write(event.data);
      return;
    }
    // The line's bytes sent before the board read that the transfer was
    // over: it sends them again as text.
    if (afterTransfer) return;
    if (!transfer) transfer = new Transfer();
    transfer.consume(event.data);
  };
  socket.onclose = function (event) {
    if (transfer) {
      transfer.say('The line was hung up during the transfer', 0, 1);
      clearTimeout(transfer.startTimer);
      transfer = null;
      panel.pick.hidden = true;
      panel.cancel.hidden = true;
    }
    if (event.reason === 'busy') show('busy', 'Busy');
    else show('hung-up', 'Hung up');
  };

  term.onData(function (data) {
    if (!audio && window.AudioContext) audio = new AudioContext();
    // The line is the transfer's while it runs; after it, the next key puts
    // the transfer's last word away.
    if (transfer) return;
    panel.box.hidden = true;
    sendKeys(data);
  });

  // A page left for good (or kept in the browser's back/forward cache)
  // hangs up, so no call is held by a page nobody sees.
  window.addEventListener('pagehide', function () {
    if (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING)
      socket.close(1000, 'hung up');
  });
})();

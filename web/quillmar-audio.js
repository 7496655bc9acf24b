// The PC speaker on WebAudio: a square wave whose pitch and gate change at the times the program
// gives. The same voice plays live and renders offline (tests render it in an OfflineAudioContext).
'use strict';

class SpeakerVoice {
  // `context` is any BaseAudioContext; the voice plays into its destination.
  constructor(context, volume = 0.12) {
    this.context = context;
    this.volume = volume;
    this.oscillator = context.createOscillator();
    this.oscillator.type = 'square';  // the browser's square wave is band-limited
    this.gain = context.createGain();
    this.gain.gain.value = 0;
    this.oscillator.connect(this.gain).connect(context.destination);
    this.oscillator.start(0);
  }

  // From context time `time` (seconds) on: sounding at `frequency` Hz, or silent.
  set(time, on, frequency) {
    const t = Math.max(time, this.context.currentTime);
    if (on && frequency > 0) this.oscillator.frequency.setValueAtTime(frequency, t);
    this.gain.gain.setValueAtTime(on ? this.volume : 0, t);
  }
}

// After this long a silence the audio context is suspended: a running one costs the browser's
// audio thread work on every quantum, even at gain 0. The sound device does the same.
const kIdleMs = 2000;

// Speaker changes as the program makes them: PC time in milliseconds, gate, frequency.
class PageSpeaker {
  constructor() {
    this.voice = null;
    this.offset = 0;      // context seconds at PC time 0
    this.pageOrigin = 0;  // performance.now() at PC time 0
    this.log = [];        // the latest changes, for a look from the developer tools or a test
    this.idle = null;     // the timer that suspends the context after a silence
    this.asleep = false;  // the context is suspended, or being suspended
    this.held = null;     // changes made while it wakes up
    this.suspensions = 0;
    this.lastWake = null;  // {first, now}: context times of the first change after a wake and of
                           // the wake itself, for a test
  }

  // Sound may start only from a user's gesture: the page calls this at the first key.
  start(pcNowMs) {
    if (this.voice) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    this.voice = new SpeakerVoice(context);
    this.pageOrigin = performance.now() - pcNowMs;
    this.offset = context.currentTime + this.lead() - pcNowMs / 1000;
    if (context.state === 'suspended') context.resume();
    this.settle(pcNowMs, false);
  }

  // A little ahead of the context's clock, so that a change made now is not already past.
  lead() { return Math.max(this.voice.context.baseLatency || 0, 0.02); }

  pcNow() { return performance.now() - this.pageOrigin; }

  change(atMs, on, frequency) {
    this.log.push({at: atMs, on, frequency});
    if (this.log.length > 4096) this.log.splice(0, this.log.length - 4096);
    if (!this.voice) return;
    if (this.asleep) {
      this.wake({at: atMs, on, frequency});
      return;
    }
    this.voice.set(atMs / 1000 + this.offset, on, frequency);
    this.settle(atMs, on);
  }

  // The context resumed for a change made while it slept. Its clock stood still meanwhile, so PC
  // time is laid on it afresh; the first change plays whole, at once if its time has passed
  // while the context woke.
  wake(change) {
    if (this.held) {
      this.held.push(change);
      return;
    }
    this.held = [change];
    const context = this.voice.context;
    context.resume().then(() => {
      const held = this.held;
      this.held = null;
      this.asleep = false;
      this.offset = context.currentTime + this.lead() - Math.min(this.pcNow(), held[0].at) / 1000;
      this.lastWake = {first: held[0].at / 1000 + this.offset, now: context.currentTime};
      for (const c of held) this.voice.set(c.at / 1000 + this.offset, c.on, c.frequency);
      const last = held[held.length - 1];
      this.settle(last.at, last.on);
    });
  }

  // Silent from `atMs` on (unless `on`): the context sleeps a while after that.
  settle(atMs, on) {
    if (this.idle !== null) clearTimeout(this.idle);
    this.idle = null;
    if (on) return;
    this.idle = setTimeout(() => {
      this.idle = null;
      this.asleep = true;
      this.suspensions++;
      this.voice.context.suspend();
    }, Math.max(0, atMs - this.pcNow()) + kIdleMs);
  }
}

// Renders speaker changes (PC milliseconds) into an OfflineAudioContext from `fromMs` on; resolves
// to the AudioBuffer.
function renderSpeaker(changes, fromMs, toMs, sampleRate = 48000) {
  const seconds = (toMs - fromMs) / 1000;
  const context = new OfflineAudioContext(1, Math.ceil(seconds * sampleRate), sampleRate);
  const voice = new SpeakerVoice(context, 0.5);
  for (const c of changes) voice.set(Math.max(0, (c.at - fromMs) / 1000), c.on, c.frequency);
  return context.startRendering();
}

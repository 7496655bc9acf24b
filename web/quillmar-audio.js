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

// Speaker changes as the program makes them: PC time in milliseconds, gate, frequency.
class PageSpeaker {
  constructor() {
    this.voice = null;
    this.offset = 0;  // context seconds at PC time 0
    this.log = [];    // the latest changes, for a look from the developer tools or a test
  }

  // Sound may start only from a user's gesture: the page calls this at the first key.
  start(pcNowMs) {
    if (this.voice) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    this.voice = new SpeakerVoice(context);
    // A little ahead of the context's clock, so that a change made now is not already past.
    const lead = Math.max(context.baseLatency || 0, 0.02);
    this.offset = context.currentTime + lead - pcNowMs / 1000;
    if (context.state === 'suspended') context.resume();
  }

  change(atMs, on, frequency) {
    this.log.push({at: atMs, on, frequency});
    if (this.log.length > 4096) this.log.splice(0, this.log.length - 4096);
    if (this.voice) this.voice.set(atMs / 1000 + this.offset, on, frequency);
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

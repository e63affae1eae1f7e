// Runs before the first paint: applies the stored theme so the page never flashes in the wrong
// one, then drives the splash until the app calls window.__splashFinish (or 8 s have passed).
(function () {
  'use strict';

  var root = document.documentElement;
  // Marks for the start-up benchmark.
  function mark(name) {
    if (window.performance && typeof performance.mark === 'function') performance.mark('korvel:' + name);
  }
  mark('splash-boot');

  function matches(query) {
    return typeof window.matchMedia === 'function' && window.matchMedia(query).matches;
  }

  try {
    var stored = window.localStorage.getItem('qelm-theme-mode');
    var mode = stored === null ? 'dark' : stored;
    var dark = mode === 'dark' || (mode === 'system' && matches('(prefers-color-scheme: dark)'));
    if (dark) root.classList.add('dark');
    else root.classList.remove('dark');
  } catch (e) {
    root.classList.add('dark');
  }

  var bar = document.getElementById('splash-bar');
  var status = document.getElementById('splash-status');
  var splash = document.getElementById('splash');
  if (!splash) return;

  document.body.setAttribute('aria-busy', 'true');

  var MIN_VISIBLE_MS = 400;
  var HOLD_MS = 100;
  var REMOVE_AFTER_FADE_MS = 320;
  var FORCED_FINISH_MS = 8000;
  var REDUCED_MOTION_WIDTH = 30;
  var STEPS = [
    { width: 18, text: 'Đang khởi động…', at: 0 },
    { width: 38, text: 'Khởi tạo môi trường…', at: 220 },
    { width: 58, text: 'Xác minh thư viện video…', at: 480 },
    { width: 78, text: 'Tải tài nguyên…', at: 760 },
    { width: 92, text: 'Khởi động giao diện…', at: 1080 },
  ];

  var now = function () {
    return window.performance && typeof performance.now === 'function' ? performance.now() : Date.now();
  };
  var t0 = now();
  var reducedMotion = matches('(prefers-reduced-motion: reduce)');
  var finished = false;

  function show(width, text) {
    if (bar) bar.style.width = width + '%';
    if (status && text !== undefined) status.textContent = text;
  }

  if (reducedMotion) {
    show(REDUCED_MOTION_WIDTH);
  } else {
    STEPS.forEach(function (step) {
      setTimeout(function () {
        if (!finished) show(step.width, step.text);
      }, step.at);
    });
  }

  function finish() {
    if (finished) return;
    finished = true;
    var wait = Math.max(0, MIN_VISIBLE_MS - (now() - t0));
    setTimeout(function () {
      show(100, 'Sẵn sàng');
      mark('splash-ready');
      document.body.removeAttribute('aria-busy');
      setTimeout(function () {
        splash.classList.add('fade-out');
        setTimeout(function () {
          if (splash.parentNode) splash.parentNode.removeChild(splash);
          mark('splash-removed');
        }, REMOVE_AFTER_FADE_MS);
      }, HOLD_MS);
    }, wait);
  }

  window.__splashFinish = finish;
  setTimeout(finish, FORCED_FINISH_MS);
})();

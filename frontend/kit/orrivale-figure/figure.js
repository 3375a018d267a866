/*
 * The figure kit for group apps (library "figure"): the global `Figure` with a three.js scene
 * that orbits by dragging, a captioned walk through steps, and a tween.
 */
(function () {
  "use strict";
  var PITCH_LIMIT = 1.45;
  var ORBIT_PER_PIXEL = 0.008;
  var MIN_DISTANCE = 0.5;

  function ease(t) {
    return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
  }

  /** Moves the numeric fields of `target` to those of `to` over `ms` (600 by default). */
  function tween(target, to, ms) {
    var duration = typeof ms === "number" && ms >= 0 ? ms : 600;
    var from = {};
    Object.keys(to).forEach(function (k) {
      from[k] = Number(target[k]) || 0;
    });
    return new Promise(function (resolve) {
      var start = performance.now();
      function frame(now) {
        var t = duration === 0 ? 1 : Math.min(1, (now - start) / duration);
        var k = ease(t);
        Object.keys(to).forEach(function (key) {
          target[key] = from[key] + (to[key] - from[key]) * k;
        });
        if (t < 1) requestAnimationFrame(frame);
        else resolve(target);
      }
      requestAnimationFrame(frame);
    });
  }

  function scene3d(container, options) {
    var THREE = window.THREE;
    if (!THREE) throw new Error("Figure.scene3d needs three: add it to libs before figure");
    options = options || {};
    var height = options.height || 420;
    var view = {
      yaw: options.yaw != null ? options.yaw : 0.7,
      pitch: options.pitch != null ? options.pitch : 0.45,
      distance: options.distance || 6,
    };
    var target = options.target
      ? new THREE.Vector3(options.target[0], options.target[1], options.target[2])
      : new THREE.Vector3();
    var scene = new THREE.Scene();
    if (options.background) scene.background = new THREE.Color(options.background);
    var camera = new THREE.PerspectiveCamera(options.fov || 40, 1, 0.01, 1000);
    var renderer = new THREE.WebGLRenderer({ antialias: true, alpha: !options.background });
    var holder = document.createElement("div");
    holder.style.cssText = "position:relative;width:100%;height:" + height + "px;touch-action:none";
    holder.appendChild(renderer.domElement);
    container.appendChild(holder);
    scene.add(new THREE.AmbientLight(0xffffff, 0.7));
    var sun = new THREE.DirectionalLight(0xffffff, 0.8);
    sun.position.set(3, 5, 4);
    scene.add(sun);
    var labels = [];

    function place() {
      view.pitch = Math.max(-PITCH_LIMIT, Math.min(PITCH_LIMIT, view.pitch));
      view.distance = Math.max(MIN_DISTANCE, view.distance);
      camera.position.set(
        target.x + view.distance * Math.cos(view.pitch) * Math.sin(view.yaw),
        target.y + view.distance * Math.sin(view.pitch),
        target.z + view.distance * Math.cos(view.pitch) * Math.cos(view.yaw),
      );
      camera.lookAt(target);
    }
    function resize() {
      var width = holder.clientWidth || 1;
      renderer.setSize(width, height, false);
      renderer.domElement.style.width = "100%";
      camera.aspect = width / height;
      camera.updateProjectionMatrix();
    }
    function drawLabels() {
      var placed = [];
      labels.forEach(function (label) {
        var p = new THREE.Vector3();
        label.part.getWorldPosition(p);
        p.project(camera);
        var x = (p.x * 0.5 + 0.5) * holder.clientWidth;
        var y = (-p.y * 0.5 + 0.5) * height;
        var box = label.el.getBoundingClientRect();
        // Move up until it overlaps no label placed before it.
        for (var i = 0; i < placed.length; i++) {
          var o = placed[i];
          if (Math.abs(o.x - x) < (o.w + box.width) / 2 && Math.abs(o.y - y) < (o.h + box.height) / 2) {
            y = o.y - (o.h + box.height) / 2 - 2;
            i = -1;
          }
        }
        placed.push({ x: x, y: y, w: box.width, h: box.height });
        label.el.style.transform = "translate(" + (x - box.width / 2) + "px," + (y - box.height / 2) + "px)";
      });
    }
    var running = true;
    function loop() {
      if (!running) return;
      if (options.spin) view.yaw += options.spin;
      place();
      renderer.render(scene, camera);
      drawLabels();
      requestAnimationFrame(loop);
    }

    var drag = null;
    var pointers = {};
    holder.addEventListener("pointerdown", function (e) {
      pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
      drag = { x: e.clientX, y: e.clientY };
      holder.setPointerCapture(e.pointerId);
    });
    holder.addEventListener("pointermove", function (e) {
      var ids = Object.keys(pointers);
      if (ids.length === 2 && pointers[e.pointerId]) {
        var other = pointers[ids[0] == String(e.pointerId) ? ids[1] : ids[0]];
        var before = Math.hypot(pointers[e.pointerId].x - other.x, pointers[e.pointerId].y - other.y);
        var after = Math.hypot(e.clientX - other.x, e.clientY - other.y);
        if (before > 0 && after > 0) view.distance *= before / after;
      } else if (drag) {
        view.yaw -= (e.clientX - drag.x) * ORBIT_PER_PIXEL;
        view.pitch += (e.clientY - drag.y) * ORBIT_PER_PIXEL;
        drag = { x: e.clientX, y: e.clientY };
      }
      if (pointers[e.pointerId]) pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
    });
    function up(e) {
      delete pointers[e.pointerId];
      drag = null;
    }
    holder.addEventListener("pointerup", up);
    holder.addEventListener("pointercancel", up);
    holder.addEventListener(
      "wheel",
      function (e) {
        e.preventDefault();
        view.distance *= Math.exp(e.deltaY * 0.001);
      },
      { passive: false },
    );
    window.addEventListener("resize", resize);
    resize();
    loop();

    return {
      THREE: THREE,
      scene: scene,
      camera: camera,
      renderer: renderer,
      view: view,
      add: function (object) {
        scene.add(object);
        return object;
      },
      label: function (part, text) {
        var el = document.createElement("div");
        el.textContent = text;
        el.style.cssText =
          "position:absolute;left:0;top:0;pointer-events:none;font:12px var(--font-body,sans-serif);" +
          "background:var(--color-raised,#fff);color:var(--color-text-primary,#111);padding:2px 6px;border-radius:4px";
        holder.appendChild(el);
        labels.push({ part: part, el: el });
        return el;
      },
      dispose: function () {
        running = false;
        window.removeEventListener("resize", resize);
        renderer.dispose();
        holder.remove();
      },
    };
  }

  var lastWalk = null;
  document.addEventListener("keydown", function (e) {
    if (!lastWalk) return;
    if (e.key === "ArrowRight") lastWalk.next();
    else if (e.key === "ArrowLeft") lastWalk.back();
  });

  /** A captioned walk: one step shown at a time, back and next buttons, one dot per step. */
  function steps(container, list, options) {
    options = options || {};
    var at = 0;
    var root = document.createElement("div");
    var caption = document.createElement("p");
    caption.setAttribute("aria-live", "polite");
    var bar = document.createElement("div");
    bar.style.cssText = "display:flex;align-items:center;gap:8px";
    var back = document.createElement("button");
    back.type = "button";
    back.textContent = "Back";
    var next = document.createElement("button");
    next.type = "button";
    next.textContent = "Next";
    var dots = document.createElement("span");
    dots.setAttribute("aria-hidden", "true");
    bar.append(back, dots, next);
    root.append(caption, bar);
    container.appendChild(root);
    var walk = {
      show: function (i) {
        at = Math.max(0, Math.min(list.length - 1, i));
        var step = list[at] || {};
        caption.textContent = typeof step === "string" ? step : step.caption || "";
        back.disabled = at === 0;
        next.disabled = at === list.length - 1;
        dots.textContent = list
          .map(function (_, j) {
            return j === at ? "●" : "○";
          })
          .join(" ");
        if (step && typeof step.enter === "function") step.enter();
        if (typeof options.onStep === "function") options.onStep(at);
        lastWalk = walk;
      },
      next: function () {
        walk.show(at + 1);
      },
      back: function () {
        walk.show(at - 1);
      },
      get index() {
        return at;
      },
    };
    back.addEventListener("click", walk.back);
    next.addEventListener("click", walk.next);
    walk.show(0);
    return walk;
  }

  window.Figure = Object.freeze({ scene3d: scene3d, steps: steps, tween: tween });
})();

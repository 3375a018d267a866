/*
 * The app kit's bridge: runs first inside a group app's frame and gives the app `window.orrivale`
 * (version 2). Every call becomes a message to the page that hosts the frame; only messages
 * posted by that page (the frame's parent window) are read, so another frame on the page cannot
 * forge an answer or an event.
 */
(function () {
  "use strict";
  var host = window.parent;
  var nextId = 1;
  var pending = {};
  var listeners = { presence: [], broadcast: [], route: [], records: [] };

  function send(message) {
    message.source = "orrivale-app";
    host.postMessage(message, "*");
  }
  function report(kind, error) {
    var text = error && error.message ? error.message : String(error);
    send({ event: "error", kind: kind, message: String(text || "").slice(0, 500) });
  }
  function call(method, params) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending[id] = { resolve: resolve, reject: reject };
      send({ id: id, method: method, params: params || {} });
    });
  }
  function safely(kind, fn, arg) {
    try {
      fn(arg);
    } catch (error) {
      report(kind, error);
    }
  }

  window.addEventListener("message", function (event) {
    if (event.source !== host) return;
    var data = event.data;
    if (!data || typeof data !== "object" || data.source !== "orrivale-host") return;
    if (typeof data.id === "number") {
      var waiting = pending[data.id];
      if (!waiting) return;
      delete pending[data.id];
      if (typeof data.error === "string") {
        var error = new Error(data.error);
        error.code = data.code || "failed";
        waiting.reject(error);
      } else waiting.resolve(data.result);
      return;
    }
    if (data.event === "presence")
      listeners.presence.forEach(function (fn) {
        safely("listener", fn, data.present);
      });
    else if (data.event === "broadcast")
      listeners.broadcast.forEach(function (fn) {
        safely("listener", fn, { from: data.from, data: data.data });
      });
    else if (data.event === "route")
      listeners.route.forEach(function (fn) {
        safely("route", fn, data.route);
      });
    else if (data.event === "records") {
      var changes = Array.isArray(data.changes) ? data.changes : null;
      listeners.records.forEach(function (entry) {
        entry(changes);
      });
    }
  });

  window.addEventListener("error", function (event) {
    report("error", event.error || event.message || "Something went wrong");
  });
  window.addEventListener("unhandledrejection", function (event) {
    report("rejection", event.reason || "Something went wrong");
  });

  // The height of the body with its margins, once per animation frame when it changed.
  var lastHeight = -1;
  var queued = false;
  function measure() {
    queued = false;
    var body = document.body;
    if (!body) return;
    var style = getComputedStyle(body);
    var height = Math.ceil(
      body.getBoundingClientRect().height + parseFloat(style.marginTop) + parseFloat(style.marginBottom),
    );
    if (height !== lastHeight) {
      lastHeight = height;
      send({ event: "size", height: height });
    }
  }
  function later() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(measure);
  }
  window.addEventListener("load", function () {
    later();
    if (window.ResizeObserver) new ResizeObserver(later).observe(document.body);
  });

  // A left click on a link to a whole web address opens it through the host.
  document.addEventListener("click", function (event) {
    if (event.button !== 0 || event.defaultPrevented) return;
    var link = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!link) return;
    var href = link.getAttribute("href") || "";
    if (!/^https?:\/\//i.test(href)) return;
    event.preventDefault();
    call("room.open", { target: { url: href } }).catch(function () {});
  });

  function subscribe(name, fn, withArgument) {
    var entry = function (changes) {
      var ids = null;
      if (changes) {
        var mine = changes.filter(function (c) {
          return c && c.collection === name;
        });
        if (!mine.length) return;
        ids = mine.some(function (c) {
          return c.id === "*";
        })
          ? null
          : mine.map(function (c) {
              return c.id;
            });
      }
      safely("subscriber", function () {
        if (withArgument) fn({ collection: name, ids: ids });
        else fn();
      });
    };
    listeners.records.push(entry);
    return function () {
      listeners.records = listeners.records.filter(function (e) {
        return e !== entry;
      });
    };
  }
  function totalsOf(rows, groupBy) {
    rows = Array.isArray(rows) ? rows : [];
    if (!groupBy) return rows.length && rows[0] ? rows[0].total || 0 : 0;
    var out = {};
    rows.forEach(function (row) {
      out[row.key == null ? "" : String(row.key)] = row.total;
    });
    return out;
  }
  function collection(name) {
    return Object.freeze({
      list: function () {
        return call("collection.list", { collection: name });
      },
      query: function (spec) {
        return call("collection.query", { collection: name, spec: spec || {} });
      },
      get: function (id) {
        return call("collection.query", {
          collection: name,
          spec: { where: [{ field: "id", op: "==", value: id }], limit: 1 },
        }).then(function (rows) {
          return (Array.isArray(rows) && rows[0]) || null;
        });
      },
      count: function (options) {
        options = options || {};
        return call("collection.totals", {
          collection: name,
          op: "count",
          group_by: options.groupBy,
          where: options.where,
        }).then(function (rows) {
          return totalsOf(rows, options.groupBy);
        });
      },
      sum: function (field, options) {
        options = options || {};
        return call("collection.totals", {
          collection: name,
          op: "sum",
          field: field,
          group_by: options.groupBy,
          where: options.where,
        }).then(function (rows) {
          return totalsOf(rows, options.groupBy);
        });
      },
      add: function (value, options) {
        return call("collection.add", { collection: name, value: value, unique: options && options.unique });
      },
      set: function (id, value, options) {
        options = options || {};
        return call("collection.save", {
          collection: name,
          id: id,
          value: value,
          merge: false,
          if_version: options.ifVersion,
          unique: options.unique,
        });
      },
      update: function (id, value, options) {
        options = options || {};
        return call("collection.save", {
          collection: name,
          id: id,
          value: value,
          merge: true,
          if_version: options.ifVersion,
          unique: options.unique,
        });
      },
      remove: function (id) {
        return call("collection.remove", { collection: name, id: id });
      },
      reveal: function (id) {
        return call("collection.reveal", { collection: name, id: id });
      },
      subscribe: function (fn) {
        return subscribe(name, fn, true);
      },
    });
  }
  function records(name) {
    return Object.freeze({
      list: function () {
        return call("records.list", { collection: name });
      },
      add: function (value) {
        return call("records.add", { collection: name, value: value });
      },
      set: function (id, value) {
        return call("records.set", { collection: name, id: id, value: value });
      },
      update: function (id, value) {
        return call("records.update", { collection: name, id: id, value: value });
      },
      remove: function (id) {
        return call("records.remove", { collection: name, id: id });
      },
      subscribe: function (fn) {
        return subscribe(name, fn, false);
      },
    });
  }
  function connection(name) {
    var verb = function (method) {
      return function (path, options) {
        options = options || {};
        return call("connection.call", {
          name: name,
          method: method,
          path: path,
          body: options.body,
          query: options.query,
          host: options.host,
        });
      };
    };
    return Object.freeze({
      get: verb("GET"),
      post: verb("POST"),
      put: verb("PUT"),
      patch: verb("PATCH"),
      delete: verb("DELETE"),
      run: function (tool, input) {
        return call("connection.call", { name: name, tool: tool, input: input });
      },
      propose: function (request) {
        request = request || {};
        if (request.tool) return call("connection.propose", { name: name, tool: request.tool, input: request.input });
        return call("connection.propose", {
          name: name,
          method: request.method || "POST",
          path: request.path || "/",
          body: request.body,
          query: request.query,
          host: request.host,
        });
      },
    });
  }
  var assets = window.__orrivaleAssets || {};
  var map = window.__orrivaleMap || null;

  window.orrivale = Object.freeze({
    version: 2,
    viewer: function () {
      return call("viewer");
    },
    members: function () {
      return call("members");
    },
    collection: collection,
    records: records,
    connection: connection,
    route: Object.freeze({
      get: function () {
        return call("route.get");
      },
      set: function (path, options) {
        return call("route.set", { path: path, replace: !!(options && options.replace) });
      },
      onChange: function (fn) {
        listeners.route.push(fn);
      },
    }),
    room: Object.freeze({
      post: function (text, options) {
        return call("room.post", { text: text, channel: options && options.channel });
      },
      notify: function (members, text) {
        return call("room.notify", { members: members, text: text });
      },
      open: function (target) {
        return call("room.open", { target: target });
      },
      pick: function (options) {
        return call("room.pick", { accept: options && options.accept });
      },
      save: function (url, name) {
        return call("room.save", { url: url, name: name || "file" });
      },
      present: function () {
        return call("room.present");
      },
      onPresence: function (fn) {
        listeners.presence.push(fn);
      },
      broadcast: function (event) {
        return call("room.broadcast", { event: event });
      },
      onBroadcast: function (fn) {
        listeners.broadcast.push(fn);
      },
      read: function (kind) {
        return call("room.read", { kind: kind });
      },
    }),
    app: function (channelId) {
      return Object.freeze({
        collection: function (name) {
          return Object.freeze({
            query: function (spec) {
              return call("room.read_app", { app: channelId, collection: name, spec: spec || {} });
            },
            list: function () {
              return call("room.read_app", { app: channelId, collection: name, spec: {} });
            },
          });
        },
      });
    },
    job: function (name, input) {
      return call("job", { name: name, input: input });
    },
    call: function (name, input) {
      return call("call", { name: name, input: input });
    },
    ai: function (task, input) {
      return call("ai", { task: task, input: input });
    },
    map: function () {
      return map;
    },
    asset: function (name) {
      return (Object.prototype.hasOwnProperty.call(assets, name) && assets[name]) || "";
    },
    data: function (name) {
      return call("data", { name: name });
    },
    color: function (name) {
      return getComputedStyle(document.documentElement)
        .getPropertyValue("--color-" + name)
        .trim();
    },
  });
})();

// The mission being edited. The JSON text is the truth: it is parsed with
// the position of every value, so that an edit made on the map or in the
// property panel rewrites only the value it changes (a one-field edit is a
// one-line diff) and keeps the file's key order and layout. Also here: the
// undo history. Where the game puts each object and waypoint is the
// service's answer (the game's own compiler), never worked out here.
"use strict";

const Model = (() => {
  // --- JSON with positions -------------------------------------------------

  const DEPTH_MAX = 200;

  // A node: {t: "object" | "array" | "string" | "number" | "bool" | "null",
  // s, e (offsets of the value's text), v (a scalar's value), members
  // [{k, ks, n}] (key, offset of the key's quote, value node), items [node]}.
  function parseJson(text) {
    let at = 0;
    const fail = what => {
      const where = lineColumn(text, at);
      throw {json: true, line: where.line, column: where.column, message: what};
    };
    const space = () => {
      while (at < text.length) {
        const c = text.charCodeAt(at);
        if (c === 32 || c === 9 || c === 10 || c === 13) at++;
        else break;
      }
    };
    const string = () => {
      const s = at;
      at++;
      let out = "";
      for (;;) {
        if (at >= text.length) fail("a string without its closing quote");
        const c = text[at];
        if (c === "\"") break;
        if (c === "\\") {
          const n = text[at + 1];
          const simple = {"\"": "\"", "\\": "\\", "/": "/", b: "\b", f: "\f", n: "\n", r: "\r", t: "\t"};
          if (n in simple) {
            out += simple[n];
            at += 2;
          } else if (n === "u" && /^[0-9a-fA-F]{4}$/.test(text.substr(at + 2, 4))) {
            out += String.fromCharCode(parseInt(text.substr(at + 2, 4), 16));
            at += 6;
          } else {
            fail("a backslash that starts no escape");
          }
        } else if (c.charCodeAt(0) < 32) {
          fail("a control character in a string");
        } else {
          out += c;
          at++;
        }
      }
      at++;
      return {t: "string", s: s, e: at, v: out};
    };
    const value = depth => {
      if (depth > DEPTH_MAX) fail("nested too deeply");
      space();
      const s = at;
      const c = text[at];
      if (c === "{") {
        at++;
        const node = {t: "object", s: s, e: 0, members: []};
        space();
        if (text[at] === "}") {
          at++;
          node.e = at;
          return node;
        }
        for (;;) {
          space();
          if (text[at] !== "\"") fail("expected a key in quotes");
          const ks = at;
          const key = string().v;
          space();
          if (text[at] !== ":") fail("expected ':' after the key");
          at++;
          node.members.push({k: key, ks: ks, n: value(depth + 1)});
          space();
          if (text[at] === ",") {
            at++;
            continue;
          }
          if (text[at] === "}") {
            at++;
            node.e = at;
            return node;
          }
          fail("expected ',' or '}'");
        }
      }
      if (c === "[") {
        at++;
        const node = {t: "array", s: s, e: 0, items: []};
        space();
        if (text[at] === "]") {
          at++;
          node.e = at;
          return node;
        }
        for (;;) {
          node.items.push(value(depth + 1));
          space();
          if (text[at] === ",") {
            at++;
            continue;
          }
          if (text[at] === "]") {
            at++;
            node.e = at;
            return node;
          }
          fail("expected ',' or ']'");
        }
      }
      if (c === "\"") return string();
      const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(text.substr(at, 400));
      if (m && m[0] !== "") {
        at += m[0].length;
        return {t: "number", s: s, e: at, v: Number(m[0])};
      }
      for (const [word, v] of [["true", true], ["false", false], ["null", null]]) {
        if (text.startsWith(word, at)) {
          at += word.length;
          return {t: v === null ? "null" : "bool", s: s, e: at, v: v};
        }
      }
      fail(at >= text.length ? "the text ends before a value" : "expected a value");
      return null;
    };
    try {
      if (text.charCodeAt(0) === 0xfeff) at = 1;
      const root = value(0);
      space();
      if (at < text.length) fail("more text after the value");
      return {root: root, error: null};
    } catch (e) {
      if (e && e.json) return {root: null, error: e};
      throw e;
    }
  }

  // The plain value of a node; a key given twice counts the last time.
  function plain(node) {
    if (!node) return undefined;
    if (node.t === "object") {
      const out = {};
      for (const m of node.members) out[m.k] = plain(m.n);
      return out;
    }
    if (node.t === "array") return node.items.map(plain);
    return node.v;
  }

  function lineColumn(text, offset) {
    let line = 1, start = 0;
    for (let i = text.indexOf("\n"); i >= 0 && i < offset; i = text.indexOf("\n", i + 1)) {
      line++;
      start = i + 1;
    }
    return {line: line, column: offset - start + 1};
  }

  function lineStart(text, line) {
    let at = 0;
    for (let l = 1; l < line; l++) {
      const next = text.indexOf("\n", at);
      if (next < 0) return text.length;
      at = next + 1;
    }
    return at;
  }

  // The member of an object node (the last one of that key), or null.
  function member(node, key) {
    if (!node || node.t !== "object") return null;
    for (let i = node.members.length - 1; i >= 0; i--) if (node.members[i].k === key) return node.members[i];
    return null;
  }

  // The node at a path such as ["objects", 3, "x"], or null.
  function nodeAt(root, path) {
    let node = root;
    for (const step of path) {
      if (!node) return null;
      if (typeof step === "number") node = node.t === "array" ? node.items[step] || null : null;
      else node = (member(node, step) || {n: null}).n;
    }
    return node;
  }

  // "objects[3].x" <-> ["objects", 3, "x"]
  function pathText(path) {
    let out = "";
    for (const step of path) out += typeof step === "number" ? "[" + step + "]" : (out ? "." : "") + step;
    return out;
  }

  function parsePath(text) {
    const out = [];
    const re = /([A-Za-z_$][A-Za-z0-9_$]*)|\[(\d+)\]/g;
    let m;
    while ((m = re.exec(text))) out.push(m[1] !== undefined ? m[1] : Number(m[2]));
    return out;
  }

  // --- following an entry through an edit of the text ---------------------------

  // The one stretch an edit replaced: the text before's [s, e) became
  // [s, e + d) of the text after. caret: where a person's edit left the
  // cursor in the text after; the stretch ends there, so that of two equal
  // lines side by side the one typed or pasted is the new one.
  function changed(before, after, caret) {
    const short = Math.min(before.length, after.length);
    let s = 0;
    while (s < short && before.charCodeAt(s) === after.charCodeAt(s)) s++;
    let tail = 0;
    while (tail < short && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
    const own = caret === undefined ? -1 : after.length - caret;
    if (own >= 0 && own <= tail) {
      s = Math.min(s, caret, before.length - own);
      tail = own;
    } else {
      tail = Math.min(tail, short - s);
    }
    return {s: s, e: before.length - tail, d: after.length - before.length};
  }

  // Where the stretch [s, e) of the text before an edit lies in the text
  // after it: moved when the edit was before it, longer or shorter when
  // within it; null when the edit took its first or last character (for
  // a list entry, its brackets: removed, or written anew).
  function carry(span, change) {
    if (change.e <= span.s) return {s: span.s + change.d, e: span.e + change.d};
    if (change.s >= span.e) return span;
    if (change.s > span.s && change.e < span.e) return {s: span.s, e: span.e + change.d};
    return null;
  }

  // The path of the entry of the list at listPath whose text is span, or null.
  function entryAt(root, listPath, span) {
    const list = nodeAt(root, listPath);
    const k = list && list.t === "array" ? list.items.findIndex(n => n.s === span.s && n.e === span.e) : -1;
    return k < 0 ? null : listPath.concat([k]);
  }

  // --- writing values back into the text --------------------------------------

  // A value on one line, in the files' own style: {"a": 1, "b": [0, 1]}.
  function inline(v) {
    if (Array.isArray(v)) return "[" + v.map(inline).join(", ") + "]";
    if (v && typeof v === "object") return "{" + Object.keys(v).map(k => JSON.stringify(k) + ": " + inline(v[k])).join(", ") + "}";
    return JSON.stringify(v);
  }

  // A value over several lines at this indent: lists of objects one object
  // a line, as the game's example files are laid out.
  function block(v, indent) {
    const inner = indent + "  ";
    if (Array.isArray(v)) {
      if (!v.length || !v.some(x => x && typeof x === "object")) return inline(v);
      return "[\n" + v.map(x => inner + inline(x)).join(",\n") + "\n" + indent + "]";
    }
    if (v && typeof v === "object") {
      const keys = Object.keys(v);
      if (!keys.length) return "{}";
      const simple = keys.every(k => !v[k] || typeof v[k] !== "object" || (!Array.isArray(v[k]) && Object.keys(v[k]).length <= 3));
      if (simple && inline(v).length <= 60) return inline(v);
      return "{\n" + keys.map(k => inner + JSON.stringify(k) + ": " + block(v[k], inner)).join(",\n") + "\n" + indent + "}";
    }
    return JSON.stringify(v);
  }

  function indentOf(text, offset) {
    const start = text.lastIndexOf("\n", offset - 1) + 1;
    const m = /^[ \t]*/.exec(text.slice(start, offset));
    return m ? m[0] : "";
  }

  const splice = (text, s, e, insert) => text.slice(0, s) + insert + text.slice(e);

  // Whether a container lays its entries out one a line.
  function multiline(text, node) {
    const first = node.t === "object" ? (node.members[0] || {}).ks : (node.items[0] || {}).s;
    if (first === undefined) return false;
    return text.slice(node.s, first).includes("\n");
  }

  // The order keys are read in, so that a new key lands where a reader looks.
  const KEY_ORDER = [
    "format", "title", "menu_name", "year", "variants", "start", "landing", "populate", "waypoints", "objects",
    "objectives", "briefing", "debriefing",
    "id", "name", "type", "x", "z", "location", "near", "dx", "dz", "alt", "heading", "target", "friendly", "group",
    "min_tier", "slot", "airbase", "waypoint",
  ];
  const rank = key => {
    const r = KEY_ORDER.indexOf(key);
    return r < 0 ? KEY_ORDER.length : r;
  };

  // Sets the value at path (creating the objects and keys on the way).
  function setValue(text, root, path, v) {
    const parentPath = path.slice(0, -1);
    const key = path[path.length - 1];
    const parent = nodeAt(root, parentPath);
    if (!parent) {
      const holder = typeof key === "number" ? [] : {};
      holder[key] = v;
      return setValue(text, root, parentPath, holder);
    }
    const existing = typeof key === "number" ? parent.items[key] : (member(parent, key) || {}).n;
    if (existing) {
      const indent = indentOf(text, existing.s);
      return splice(text, existing.s, existing.e, multiline(text, parent) ? block(v, indent) : inline(v));
    }
    if (typeof key === "number") return addItem(text, root, parentPath, v);
    if (parent.t !== "object") return text;
    if (!parent.members.length) {
      if (parent === root) {
        return splice(text, parent.s, parent.e, "{\n  " + JSON.stringify(key) + ": " + block(v, "  ") + "\n}");
      }
      return splice(text, parent.s + 1, parent.e - 1, JSON.stringify(key) + ": " + inline(v));
    }
    const lines = multiline(text, parent);
    const indent = lines ? indentOf(text, parent.members[0].ks) : "";
    const written = JSON.stringify(key) + ": " + (lines ? block(v, indent) : inline(v));
    const before = parent.members.find(m => rank(m.k) > rank(key));
    if (before && rank(key) < KEY_ORDER.length) {
      return splice(text, before.ks, before.ks, written + (lines ? ",\n" + indent : ", "));
    }
    const last = parent.members[parent.members.length - 1];
    return splice(text, last.n.e, last.n.e, (lines ? ",\n" + indent : ", ") + written);
  }

  // Adds an entry at the end of the list at path (made when missing).
  function addItem(text, root, path, v) {
    const list = nodeAt(root, path);
    if (!list) return setValue(text, root, path, [v]);
    if (list.t !== "array") return text;
    if (!list.items.length) {
      const indent = indentOf(text, list.s);
      const lines = text.slice(root.s, root.e).includes("\n");
      return splice(text, list.s, list.e, lines ? block([v], indent) : "[" + inline(v) + "]");
    }
    const last = list.items[list.items.length - 1];
    if (multiline(text, list)) return splice(text, last.e, last.e, ",\n" + indentOf(text, last.s) + inline(v));
    return splice(text, last.e, last.e, ", " + inline(v));
  }

  // Removes the key (every occurrence) or the list entry at path.
  function remove(text, root, path) {
    const parent = nodeAt(root, path.slice(0, -1));
    const key = path[path.length - 1];
    if (!parent) return text;
    const entries = parent.t === "object" ? parent.members.map(m => ({s: m.ks, e: m.n.e, k: m.k}))
                                          : parent.items.map((n, i) => ({s: n.s, e: n.e, k: i}));
    for (let i = entries.length - 1; i >= 0; i--) {
      if (entries[i].k !== key) continue;
      let s, e;
      if (entries.length === 1) {
        s = parent.s + 1;
        e = parent.e - 1;
      } else if (i > 0) {
        s = entries[i - 1].e;
        e = entries[i].e;
      } else {
        s = entries[0].s;
        e = entries[1].s;
      }
      text = splice(text, s, e, "");
      entries.splice(i, 1);
      // The offsets after the cut moved; the ones before did not.
      for (let j = i; j < entries.length; j++) {
        entries[j].s -= e - s;
        entries[j].e -= e - s;
      }
      if (parent.t === "array") break;
    }
    return text;
  }

  // A new mission: the layout of the game's example files.
  function template(title, year, world, types) {
    const base = world && world.airbases && world.airbases.find(a => a.name);
    const v = {
      format: 1,
      title: title.slice(0, 47),
      year: year,
      start: {airbase: base ? base.name : "random"},
      objects: [],
      objectives: [{type: "destroy"}],
      briefing: "Destroy the targets near {place:0}.",
      debriefing: {success: "Well done.", failure: "The targets survived."},
    };
    const x = base ? base.x + 20000 : 60000, z = base ? base.z + 20000 : 60000;
    const kinds = ["vehicle", "building", "scenery"];
    let type = null;
    for (const kind of kinds) type = type || (types || []).find(t => t.kind === kind && t.enemy) || null;
    type = type || (types || [])[0];
    v.objects.push({id: "target", type: type ? type.name : "TANK", x: x, z: z, target: true, slot: 0});
    return block(v, "") + "\n";
  }

  // --- what the file says -------------------------------------------------------

  // Where the flight starts: an air base, or the game's pick for the exact
  // word "random" (or no "start"). {kind: "random" | "airbase", name}.
  function startOf(v) {
    const o = v && typeof v === "object" ? v.start : null;
    if (o && typeof o === "object" && typeof o.airbase === "string" && o.airbase !== "random") return {kind: "airbase", name: o.airbase};
    return {kind: "random", name: ""};
  }

  // Where the game lands, by the reader's rule: a "landing" key decides
  // (whatever it holds: the land objectives then move nothing); without
  // one, the first "land" objective that names a waypoint lands there
  // (later ones must name the same). {kind: "random" | "airbase" | "waypoint",
  // name, objective (index of the deciding objective, -1 for the key)}.
  function landingOf(v) {
    if (!v || typeof v !== "object" || Array.isArray(v)) return {kind: "random", name: "", objective: -1};
    if ("landing" in v) {
      const o = v.landing;
      if (o && typeof o === "object" && typeof o.waypoint === "string") return {kind: "waypoint", name: o.waypoint, objective: -1};
      if (o && typeof o === "object" && typeof o.airbase === "string" && o.airbase !== "random")
        return {kind: "airbase", name: o.airbase, objective: -1};
      return {kind: "random", name: "", objective: -1};
    }
    const objectives = Array.isArray(v.objectives) ? v.objectives : [];
    const k = objectives.findIndex(o => o && o.type === "land" && typeof o.waypoint === "string" && o.waypoint !== "");
    if (k >= 0) return {kind: "waypoint", name: objectives[k].waypoint, objective: k};
    return {kind: "random", name: "", objective: -1};
  }

  // How an object or waypoint is placed in the file: "location", "near" or
  // "xz" by the keys it has ("" for none). Where that puts it is the game's.
  function wayOf(o) {
    if (!o || typeof o !== "object") return "";
    if (typeof o.location === "string") return "location";
    if (typeof o.near === "string") return "near";
    if (typeof o.x === "number" && typeof o.z === "number") return "xz";
    return "";
  }

  // The effective number of variants: 0 and 1 both mean one.
  const variantCount = v => (v && Number.isInteger(v.variants) && v.variants >= 2 && v.variants <= 8 ? v.variants : 1);

  const inVariant = (item, variant) => variant < 0 || !item.variants || item.variants.includes(variant);

  // --- undo -----------------------------------------------------------------------

  // The texts a mission went through, each with what made it (for the
  // status line of undo and redo); typing within a second is one step.
  // Each step keeps the selection it was made on and the one it left:
  // undo gives back the first (what the step changed, as it was before),
  // redo the second.
  class History {
    constructor(text) {
      this.states = [{text: text, before: null, after: null, what: ""}];
      this.at = 0;
      this.lastTyping = 0;
    }
    // step: {before, after, typing, what}.
    push(text, step) {
      if (text === this.states[this.at].text) return false;
      const now = Date.now();
      this.states.length = this.at + 1;
      const state = {text: text, before: step.before, after: step.after, typing: !!step.typing, what: step.what || ""};
      if (step.typing && this.lastTyping && now - this.lastTyping < 1000 && this.at > 0 && this.states[this.at].typing) {
        state.before = this.states[this.at].before;
        this.states[this.at] = state;
      } else {
        this.states.push(state);
        this.at++;
      }
      this.lastTyping = step.typing ? now : 0;
      // At least 500 steps; fewer only when the texts are huge.
      let bytes = 0;
      for (const s of this.states) bytes += s.text.length;
      while (this.states.length > 2 && (this.states.length > 500 || bytes > 64 * 1048576)) {
        bytes -= this.states[0].text.length;
        this.states.shift();
        this.at--;
      }
      return true;
    }
    canUndo() { return this.at > 0; }
    canRedo() { return this.at + 1 < this.states.length; }
    // {text, selection, what}: the text gone back to, the selection the
    // undone step was made on, and what that step was.
    undo() {
      if (!this.canUndo()) return null;
      this.lastTyping = 0;
      const step = this.states[this.at--];
      return {text: this.states[this.at].text, selection: step.before, what: step.what};
    }
    redo() {
      if (!this.canRedo()) return null;
      this.lastTyping = 0;
      const step = this.states[++this.at];
      return {text: step.text, selection: step.after, what: step.what};
    }
  }

  // The campaign years that have a world; the page's year lists come from here.
  const YEARS = [1991, 1992, 1993];

  return {
    parseJson: parseJson,
    plain: plain,
    lineColumn: lineColumn,
    lineStart: lineStart,
    nodeAt: nodeAt,
    pathText: pathText,
    parsePath: parsePath,
    changed: changed,
    carry: carry,
    entryAt: entryAt,
    setValue: setValue,
    addItem: addItem,
    remove: remove,
    template: template,
    startOf: startOf,
    landingOf: landingOf,
    wayOf: wayOf,
    variantCount: variantCount,
    inVariant: inVariant,
    History: History,
    YEARS: YEARS,
    year: v => (v && YEARS.includes(v.year) ? v.year : YEARS[0]),
  };
})();

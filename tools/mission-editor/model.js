// The mission being edited: its file name, the text as typed, the ETag of
// the file it was read from (empty for one not saved yet), and what the
// text says about its year and its objects for the map.
"use strict";

const Model = (() => {
  function template(title) {
    return JSON.stringify({
      format: 1,
      title: title,
      year: 1991,
      objects: [{id: "target", type: "TANK", x: 20000, z: 30000, target: true}],
      objectives: [{type: "destroy"}],
      briefing: "Destroy the target near {place:0}.",
      debriefing: {success: "Well done.", failure: "The target survived."},
    }, null, 2) + "\n";
  }

  function parse(text) {
    try {
      return {value: JSON.parse(text), error: ""};
    } catch (e) {
      return {value: null, error: String(e.message)};
    }
  }

  // The points the map shows: objects and waypoints with coordinates.
  function points(value) {
    const out = [];
    if (!value || typeof value !== "object") return out;
    for (const list of ["objects", "waypoints"]) {
      if (!Array.isArray(value[list])) continue;
      for (const item of value[list]) {
        if (item && typeof item.x === "number" && typeof item.z === "number")
          out.push({x: item.x, z: item.z, label: String(item.id || item.name || item.type || ""),
                    waypoint: list === "waypoints"});
      }
    }
    return out;
  }

  return {
    current: null,  // {name, text, etag}
    template: template,
    parse: parse,
    points: points,
    year: value => (value && [1991, 1992, 1993].includes(value.year) ? value.year : 1991),
  };
})();

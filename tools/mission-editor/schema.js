// The form of a custom mission file, as far as the page checks it while the
// author types; the service's validation (the game's own reader) decides.
"use strict";

const MissionSchema = (() => {
  const name = max => ({type: "string", maxLength: max});
  const feet = {type: "number", minimum: -4194303, maximum: 4194303};
  const position = {
    x: feet, z: feet, dx: feet, dz: feet,
    alt: {type: "number", minimum: 0, maximum: 60000},
    location: name(39), near: name(39),
  };
  const variants = {type: "array", minItems: 1, items: {type: "integer", minimum: 0, maximum: 7}};
  const text = {type: "string", maxLength: 1200};
  const set = {type: "object", required: ["success", "failure"],
               properties: {success: text, partial: text, failure: text}};
  return {
    type: "object",
    required: ["format", "title", "year", "objectives", "briefing", "debriefing"],
    properties: {
      format: {type: "number", enum: [1]},
      title: {type: "string", minLength: 1, maxLength: 47},
      menu_name: name(44),
      year: {type: "integer", minimum: 1991, maximum: 1993},
      variants: {type: "integer", minimum: 0, maximum: 8},
      start: {type: "object", properties: {airbase: name(39)}},
      landing: {type: "object", properties: {airbase: name(39), waypoint: name(15)}},
      populate: {type: "boolean"},
      waypoints: {type: "array", maxItems: 16, items: {
        type: "object", required: ["name"],
        properties: Object.assign({name: {type: "string", minLength: 1, maxLength: 15}, variants: variants}, position)}},
      objects: {type: "array", maxItems: 256, items: {
        type: "object", required: ["type"],
        properties: Object.assign({
          id: name(39), type: {type: "string", minLength: 1, maxLength: 39},
          heading: {type: "number", minimum: -360, maximum: 360},
          target: {type: "boolean"}, friendly: {type: "boolean"}, group: name(39),
          min_tier: {type: "integer", enum: [0, 1, 3]},
          slot: {type: "integer", minimum: 0, maximum: 4}, variants: variants}, position)}},
      objectives: {type: "array", minItems: 1, maxItems: 16, items: {
        type: "object", required: ["type"],
        properties: {type: {type: "string", enum: ["destroy", "photograph", "protect", "land"]}}}},
      briefing: {type: ["string", "array"], maxItems: 8, items: text, maxLength: 1200},
      debriefing: {type: ["object", "array"], maxItems: 8, items: set,
                   required: [], properties: set.properties},
    },
  };
})();

// The ranges and lengths of the file format's fields that the property
// panel edits (its inputs take their limits from here and jsonschema.js
// checks a value against them before it goes into the text). The service's
// validation, the game's own reader, has the last word.
"use strict";

const MissionSchema = (() => {
  const name = max => ({type: "string", maxLength: max, plain: true});
  const feet = {type: "number", minimum: -4194303, maximum: 4194303};
  const position = {
    x: feet, z: feet, dx: feet, dz: feet, alt: {type: "number", minimum: 0, maximum: 60000},
    location: name(39), near: name(39),
  };
  return {
    mission: {
      title: {type: "string", minLength: 1, maxLength: 47, plain: true},
      menu_name: name(44),
      variants: {type: "integer", minimum: 0, maximum: 8},
    },
    waypoint: Object.assign({name: {type: "string", minLength: 1, maxLength: 15, plain: true}}, position),
    object: Object.assign({
      id: name(39), type: {type: "string", minLength: 1, maxLength: 39, plain: true},
      heading: {type: "number", minimum: -360, maximum: 360}, group: name(39)}, position),
  };
})();

// The property panel's fields, in the order the file format reads them.
// kind: text, number (whole feet or degrees), check, choice (the options
// come from the page: types, places, ids...), variants (a box per variant).
const MissionFields = (() => {
  const p = MissionSchema.mission, o = MissionSchema.object, w = MissionSchema.waypoint;
  const positionFields = props => [
    {key: "way", label: "placed by", kind: "way"},
    {key: "x", label: "x (ft)", kind: "number", schema: props.x, way: "xz"},
    {key: "z", label: "z (ft)", kind: "number", schema: props.z, way: "xz"},
    {key: "location", label: "place", kind: "choice", options: "places", schema: props.location, way: "location"},
    {key: "near", label: "near", kind: "choice", options: "near", schema: props.near, way: "near"},
    {key: "dx", label: "dx (ft)", kind: "number", schema: props.dx, way: "relative"},
    {key: "dz", label: "dz (ft)", kind: "number", schema: props.dz, way: "relative"},
    {key: "alt", label: "altitude (ft)", kind: "number", schema: props.alt},
  ];
  return {
    object: [
      {key: "type", label: "type", kind: "choice", options: "types", schema: o.type, required: true},
      {key: "id", label: "id", kind: "text", schema: o.id},
    ].concat(positionFields(o), [
      {key: "heading", label: "heading (°)", kind: "number", schema: o.heading},
      {key: "target", label: "target", kind: "check"},
      {key: "friendly", label: "friendly", kind: "check"},
      {key: "group", label: "group", kind: "text", schema: o.group},
      {key: "min_tier", label: "difficulty gate", kind: "choice", options: "tiers"},
      {key: "slot", label: "mission slot", kind: "choice", options: "slots"},
      {key: "variants", label: "variants", kind: "variants"},
    ]),
    waypoint: [
      {key: "name", label: "name", kind: "text", schema: w.name, required: true},
    ].concat(positionFields(w), [
      {key: "variants", label: "variants", kind: "variants"},
    ]),
    mission: [
      {key: "title", label: "title", kind: "text", schema: p.title, required: true},
      {key: "menu_name", label: "menu name", kind: "text", schema: p.menu_name},
      {key: "year", label: "year", kind: "choice", options: "years", required: true},
      {key: "variants", label: "variants", kind: "number", schema: p.variants},
      {key: "start", label: "start", kind: "choice", options: "start"},
      {key: "landing", label: "landing", kind: "choice", options: "landing"},
      {key: "populate", label: "the game's usual objects", kind: "check", fallback: true},
    ],
  };
})();

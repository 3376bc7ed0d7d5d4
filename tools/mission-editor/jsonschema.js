// A small checker for the part of JSON Schema that the property panel's
// fields use (schema.js): type, the length and range limits, and
// "plain" (the game's fonts: printable ASCII only). field() checks one
// value and says what is wrong with it.
"use strict";

const JsonSchema = (() => {
  function kind(v) {
    if (v === null) return "null";
    if (Array.isArray(v)) return "array";
    if (typeof v === "number") return Number.isInteger(v) ? "integer" : "number";
    return typeof v;
  }

  function fits(type, v) {
    const k = kind(v);
    return k === type || (type === "number" && k === "integer");
  }

  const words = {integer: "a whole number", number: "a number", string: "a text"};

  function check(schema, v, name) {
    const types = schema.type === undefined ? [] : [].concat(schema.type);
    if (types.length && !types.some(t => fits(t, v))) return name + ": should be " + types.map(t => words[t] || t).join(" or ");
    if (typeof v === "string") {
      if (schema.plain && /[^\x20-\x7e]/.test(v)) return name + ": plain ASCII only (the game's fonts have nothing else)";
      if (schema.maxLength !== undefined && v.length > schema.maxLength)
        return name + ": longer than " + schema.maxLength + " characters";
      if (schema.minLength !== undefined && v.length < schema.minLength) return name + ": empty";
    }
    if (typeof v === "number") {
      if ((schema.minimum !== undefined && v < schema.minimum) || (schema.maximum !== undefined && v > schema.maximum))
        return name + ": " + v + " is out of range (" + schema.minimum + ".." + schema.maximum + ")";
    }
    return "";
  }

  return {
    // One field's value against its schema: "" or what is wrong ("x: ...").
    field: (schema, value, name) => (schema ? check(schema, value, name) : ""),
  };
})();

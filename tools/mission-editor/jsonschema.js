// A small checker for the subset of JSON Schema that schema.js uses: type,
// required, properties, items, enum, the length and range limits, and
// "plain" (the game's fonts: printable ASCII only). check() reports the
// first problem of a whole mission with its path; field() one value.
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

  const words = {integer: "a whole number", number: "a number", string: "a text", boolean: "true or false",
                 array: "a list", object: "an object"};

  function check(schema, v, path) {
    const types = schema.type === undefined ? [] : [].concat(schema.type);
    if (types.length && !types.some(t => fits(t, v))) return path + ": should be " + types.map(t => words[t] || t).join(" or ");
    if (schema.enum && !schema.enum.includes(v)) return path + ": one of " + schema.enum.join(", ");
    if (typeof v === "string") {
      if (schema.plain && /[^\x20-\x7e]/.test(v)) return path + ": plain ASCII only (the game's fonts have nothing else)";
      if (schema.maxLength !== undefined && v.length > schema.maxLength)
        return path + ": longer than " + schema.maxLength + " characters";
      if (schema.minLength !== undefined && v.length < schema.minLength) return path + ": empty";
    }
    if (typeof v === "number") {
      if ((schema.minimum !== undefined && v < schema.minimum) || (schema.maximum !== undefined && v > schema.maximum))
        return path + ": " + v + " is out of range (" + schema.minimum + ".." + schema.maximum + ")";
    }
    if (Array.isArray(v)) {
      if (schema.minItems !== undefined && v.length < schema.minItems) return path + ": empty";
      if (schema.maxItems !== undefined && v.length > schema.maxItems) return path + ": more than " + schema.maxItems;
      if (schema.items) {
        for (let i = 0; i < v.length; i++) {
          const problem = check(schema.items, v[i], path + "[" + i + "]");
          if (problem) return problem;
        }
      }
    } else if (kind(v) === "object") {
      for (const key of schema.required || [])
        if (!(key in v)) return path + "." + key + ": missing";
      for (const key of Object.keys(schema.properties || {})) {
        if (!(key in v)) continue;
        const problem = check(schema.properties[key], v[key], path + "." + key);
        if (problem) return problem;
      }
    }
    return "";
  }

  return {
    check: (schema, value) => check(schema, value, "mission"),
    // One field's value against its schema: "" or what is wrong ("x: ...").
    field: (schema, value, name) => (schema ? check(schema, value, name) : ""),
  };
})();

// The editor service's JSON routes. The session key comes once in the
// address, is kept in this tab's sessionStorage, taken out of the address,
// and sent only in the X-Editor-Key header. Every answer is {status, data};
// status 0 means the service did not answer at all (or, after stop(), was
// not asked).
"use strict";

const Server = (() => {
  const KEY_NAME = "zembrel-editor-key";

  function takeKey() {
    const url = new URL(window.location.href);
    const fromAddress = url.searchParams.get("key");
    if (fromAddress) {
      sessionStorage.setItem(KEY_NAME, fromAddress);
      url.searchParams.delete("key");
      history.replaceState(null, "", url.pathname + url.search + url.hash);
    }
    return sessionStorage.getItem(KEY_NAME) || "";
  }

  const key = takeKey();
  const watchers = [];
  let stopped = false;

  async function call(method, path, body, headers) {
    if (stopped) return {status: 0, data: {error: "the editor has stopped"}};
    const sent = Object.assign({"X-Editor-Key": key}, headers || {});
    const init = {method: method, headers: sent, cache: "no-store"};
    if (body !== undefined) {
      init.body = body;
      sent["Content-Type"] = "application/json";
    }
    let response;
    try {
      response = await fetch(path, init);
    } catch (e) {
      const answer = {status: 0, data: {error: "the editor service does not answer: has the program stopped?"}};
      for (const w of watchers) w(answer);
      return answer;
    }
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    if (!data || typeof data !== "object") data = {error: "the service answered " + response.status};
    const answer = {status: response.status, data: data};
    for (const w of watchers) w(answer);
    return answer;
  }

  const missionPath = name => "/api/missions/" + encodeURIComponent(name);

  return {
    hasKey: () => key !== "",
    // Called with every answer (the page watches for 401 and for silence).
    watch: fn => watchers.push(fn),
    info: () => call("GET", "/api/info"),
    list: () => call("GET", "/api/missions"),
    get: name => call("GET", missionPath(name)),
    // A known file is saved over only while it is the one that was read; a
    // new one only when there is none of that name.
    save: (name, text, etag) =>
      call("PUT", missionPath(name), text, etag ? {"If-Match": "\"" + etag + "\""} : {"If-None-Match": "*"}),
    validate: text => call("POST", "/api/validate", text),
    world: year => call("GET", "/api/world/" + year),
    markers: () => call("GET", "/api/markers"),
    run: (mode, name) => call("POST", "/api/run", JSON.stringify({mode: mode, mission: name})),
    games: () => call("GET", "/api/games"),
    shutdown: () => call("POST", "/api/shutdown", ""),
    // The service was closed from this page: nothing is asked any more.
    stop: () => {
      stopped = true;
    },
  };
})();

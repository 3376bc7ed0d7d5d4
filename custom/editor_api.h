// The operations behind the mission editor's JSON routes (missions read,
// saved with ETag preconditions and deleted, validation, markers, runs and
// how the games ended) and the service's pieces they share: the request, the
// response, the child games and the service's own output. The routes that
// touch the service's state run under the server's context lock; those that
// touch only files (a mission read, saved or removed, the markers, the
// page's files) outside it, and a mission's parse and check never under it:
// they are made before it, under the checks' lock of their own.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "custom/editor.h"
#include "custom/editor_text.h"

constexpr size_t EDITOR_PLAIN_CAP = 1048576;
constexpr int EDITOR_GAMES = 4;

struct EditorResponse {
  int status = 200;
  const char* content_type = "application/json; charset=utf-8";
  EditorText body;
  bool stops = false;  // the service stops once this answer has been sent
};

// A mission's verdict as the game gives it (editor_mission_verdict).
struct EditorVerdict {
  bool valid = false;
  std::string message;        // why not ("" when valid)
  std::string points = "null";  // where the game puts the mission's points (JSON)
};

// A run request's checks, made before the context lock (its mission's
// verdict among them): refused with its answer, or the mission to start.
struct EditorRun {
  bool refused = false;
  EditorResponse refusal;
  bool fly = false;
  std::string path;
};

struct EditorRequest {
  const char* method;
  const char* if_match;       // null when absent
  const char* if_none_match;  // null when absent
  const char* body;           // NUL-terminated
  size_t length;
  int markers_lock_error;  // DELETE /api/markers: 0 when its lock, taken before the lock, is held
  // Made before the context lock: the body's verdict (PUT of a mission,
  // POST /api/validate), the run's checks (POST /api/run) and the whole
  // answer of GET /api/missions and GET /api/world/YEAR; what a route does
  // not use stays as it was made, empty.
  const EditorVerdict* verdict;
  const EditorRun* run;
  EditorResponse* made;  // the route moves it into its answer
};

extern const EditorOptions* editor_options;

// The answers (the service writes them with the fixed headers).
void editor_error(EditorResponse* r, int status, const char* message);
void editor_reply_json(EditorResponse* r, int status, const EditorText& text);
void editor_reply_literal(EditorResponse* r, const char* text);

// A plain file of at most cap bytes: 1 read, 0 no such file, -1 refused (a
// link, device or folder, too big, unreadable). *mtime whenever its status
// could be read (0 otherwise); *opened (when given) the status of the file
// that was read, taken before its bytes.
int editor_read_plain_file(const char* path, size_t cap, EditorText* out, int64_t* mtime,
                           struct stat* opened = nullptr);
// 0 a plain file (lstat), 1 no such path, -1 a link, device or folder.
int editor_plain_status(const char* path, int64_t* mtime);
bool editor_mission_name_ok(const std::string& name, std::string* file_name);
std::string editor_etag(const char* bytes, size_t length);  // FNV-1a 64, 16 hex digits
void editor_put_name_etag(EditorText* t, const std::string& file_name, const char* bytes, size_t length,
                          int64_t mtime);
void editor_put_validation(EditorText* t, bool valid, const char* message);
// A mission as the game takes it: the bytes parsed (or, with no bytes, the
// file read as the game reads it), then checked against the game's files.
// *message says why not ("" when valid); *title and *year_index (when
// given) are the record's as far as the parse filled them; *points (when
// given) the answer's JSON of where the game puts the start, the landing,
// each object (with its side) and each waypoint, whatever the check said,
// or null when the text does not parse. The record is kept on the heap: it
// is over 60 KiB, a worker thread's stack 100 KiB. It holds the checks'
// lock, and is never called under the context lock.
bool editor_mission_verdict(const char* path, const char* bytes, size_t length, std::string* message,
                            std::string* title = nullptr, int* year_index = nullptr, std::string* points = nullptr);
// The checks' lock: the game's mission reader and checks and the world
// export share module state (the type table, the worlds, the editor's map
// data), touched only under it; no one takes the context lock under it.
std::unique_lock<std::mutex> editor_checks_lock();

bool editor_preconditions(EditorResponse* r, const EditorRequest* q, const std::string& file_name,
                          const std::string& path);
void editor_mission_get(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_mission_put(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_mission_delete(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_validate(EditorResponse* r, const EditorRequest* q);
void editor_markers(EditorResponse* r, bool remove, int lock_error);
// POST /api/run: its checks, before the context lock; then, under it, the
// game started (or the refusal answered).
void editor_run_check(EditorRun* run, const char* body, size_t length);
void editor_api_run(EditorResponse* r, const EditorRun& run);

// The random source of the session key.
bool editor_random_bytes(void* out, size_t count);
// Bytes to our standard output or error (fd 1 or 2), as far as it takes
// them at once: what it cannot take is dropped and counted, and a line says
// how much once output goes through there again. Never waits; any thread.
// 0, or the error of a stream that refuses bytes (one that is only full
// refuses none). Every line of the editor's process goes this way.
int editor_output(int fd, const char* bytes, size_t length);
__attribute__((format(printf, 2, 3))) int editor_outputf(int fd, const char* format, ...);
// Said by the holder of the context lock as it takes it (true) and lets it
// go (false): what its thread writes meanwhile is kept, in its order, and
// written once the lock is let go, so that nothing is written under it.
void editor_output_deferred(bool deferred);
// Bytes that must reach the stream (the banner: nobody can use a service
// whose address went nowhere): kept until the stream has taken them all, a
// terminal's thread having written them too, as long as go_on() says. true
// then; false with *error the stream's refusal, or 0 when go_on ended it.
bool editor_output_whole(int fd, const char* bytes, size_t length, bool (*go_on)(), int* error);
// The end: what the thread of a terminal we cannot reopen still holds,
// written as far as the terminal takes it (the wait ends once a second has
// gone by with nothing taken). The stream's first refusal since the start
// (0: none).
int editor_output_finish(int fd);
// Tests: the bytes a terminal's thread has not yet written.
size_t editor_output_queued(int fd);
// Tests: every reopen of a standard stream refused (true), as where there
// is no /proc, so that a pipe takes the splice road and a terminal the road
// of a thread of its own; false as it is.
void editor_set_reopen_refused(bool refused);

// How a game ended: its exit status, whether its flight ran, whether it
// failed (its own verdict says so, or it ended without one, or a signal
// ended it) and why ("killed by signal N" for a signal; else its verdict's
// reason, whole, or without one its last line of standard error that was
// not empty, cut to 200 bytes; "" when it did not fail).
struct EditorGameEnd {
  long pid = 0;  // 0 = none
  int status = 0;
  bool flew = false;
  bool failed = false;
  std::string message;
};
// The child games: started with the argument list (its first entry, the
// program's name, is not passed on), polled and reaped. A game's standard
// error comes through a pipe of ours, passed on to our standard error as
// far as that takes it without waiting; its verdict through another
// (core/verdict.h).
long editor_game_spawn(const std::vector<std::string>& args);
bool editor_game_poll(long pid, EditorGameEnd* end);
// The pipes of the running games, for a wait on them outside the lock.
std::vector<int> editor_game_outputs();
// Reaps after a look at the games' output: each ended game is printed and
// how it ended kept (for the latest few).
void editor_reap_games();
// GET /api/games: the running games and how the latest ended ones ended.
void editor_games(EditorResponse* r);
// The running-games list: an index of a free entry (searched from the last
// down), or -1; and its entries.
int editor_free_game_slot();
void editor_set_game(int slot, long pid);
void editor_games_reset();

// The save's writer, paths_replace_file (tests put in one that fails).
PathsWriter editor_set_writer(PathsWriter writer);
// Called by each verdict with the checks' lock held, before its parse
// (tests hold a check there); null for none.
void editor_set_check_hook(void (*hook)());
// Called by a save or removal of a mission that finds another holding the
// files and waits for it (tests see a save wait there); null for none.
void editor_set_files_wait_hook(void (*hook)());

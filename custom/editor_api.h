// The operations behind the mission editor's JSON routes (missions read,
// saved with ETag preconditions and deleted, validation, markers, runs and
// how the games ended) and the service's pieces they share: the request, the
// response and the child games. Everything here runs under the server's
// context lock.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "custom/editor.h"
#include "custom/editor_text.h"

constexpr size_t EDITOR_PLAIN_CAP = 1048576;
constexpr int EDITOR_GAMES = 4;

struct EditorListSnapshot;

struct EditorRequest {
  const char* method;
  const char* if_match;       // null when absent
  const char* if_none_match;  // null when absent
  const char* body;           // NUL-terminated
  size_t length;
  const EditorListSnapshot* listing;  // GET /api/missions: the folder, looked at before the lock
  int markers_lock_error;             // DELETE /api/markers: 0 when its lock, taken before the lock, is held
};

struct EditorResponse {
  int status = 200;
  const char* content_type = "application/json; charset=utf-8";
  EditorText body;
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
// is over 60 KiB, a worker thread's stack 100 KiB.
bool editor_mission_verdict(const char* path, const char* bytes, size_t length, std::string* message,
                            std::string* title = nullptr, int* year_index = nullptr, std::string* points = nullptr);

bool editor_preconditions(EditorResponse* r, const EditorRequest* q, const std::string& file_name,
                          const std::string& path);
void editor_mission_get(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_mission_put(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_mission_delete(EditorResponse* r, const EditorRequest* q, const std::string& file_name);
void editor_validate(EditorResponse* r, const EditorRequest* q);
void editor_markers(EditorResponse* r, bool remove, int lock_error);
void editor_api_run(EditorResponse* r, const char* body, size_t length);

// The random source of the session key.
bool editor_random_bytes(void* out, size_t count);
// The child games: started with the argument list (its first entry, the
// program's name, is not passed on), polled and reaped. A game's standard
// error comes through a pipe of ours, passed on to our standard error as
// far as that takes it without waiting; *message (when given) is its last
// line that was not empty, *flew whether its flight ran.
long editor_game_spawn(const std::vector<std::string>& args);
bool editor_game_poll(long pid, int* exit_code, std::string* message = nullptr, bool* flew = nullptr);
// The pipes of the running games, for a wait on them outside the lock.
std::vector<int> editor_game_outputs();
// Reaps after a look at the games' output: each ended game is printed and
// its status and last line kept (for the latest few).
void editor_reap_games();
// GET /api/games: the running games and how the latest ended ones ended
// (failed: before a flight, or with an error).
void editor_games(EditorResponse* r);
// The running-games list: an index of a free entry (searched from the last
// down), or -1; and its entries.
int editor_free_game_slot();
void editor_set_game(int slot, long pid);
void editor_games_reset();

// The save's writer, paths_replace_file (tests put in one that fails).
PathsWriter editor_set_writer(PathsWriter writer);

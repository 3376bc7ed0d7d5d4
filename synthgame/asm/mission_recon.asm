; recon.s of the synthetic game: photograph a bridge (event 69 is a
; photograph taken) without destroying it (slot 0). Variant 1 wants one
; photograph more; variant 2 leaves the bridge's place to the scouts.
bits 16
cpu 186
org 0
%include "mission_common.inc"

    mission_entries

variant:    dw 0
photos:     dw 0
lost:       dw 0

; briefing(char far *text, int *slots, int variant, int random, int year)
briefing:
    text_enter bx
    mov ax, [bp+12]
    mov [cs:variant], ax
    mov word [cs:photos], 0
    mov word [cs:lost], 0
    brief_heading
    mov si, s_bridge_at
    cmp word [cs:variant], 2
    jne .named
    mov si, s_scouts
    call put_str
    jmp .take
.named:
    call put_str
    mov al, 2
    call put_place
.take:
    mov si, s_take
    call put_str
    call needed
    call put_dec
    mov si, s_return
    call put_str
    mov al, 1
    call put_place
    mov si, s_dot
    call put_str
    mov si, s_intact
    call put_str
    mov al, 1
    stosb
    mov si, s_site
    mov bx, [bp+10]
    cmp word [bx+6], 0          ; slot 3: the second SAM site, there from tier 1
    je .last
    mov si, s_sites
.last:
    call put_str
    brief_pilot_line
    xor al, al
    stosb
    text_leave bx

; kill(int slot)
kill:
    on_argument 0, mov word [cs:lost], 1

; event(int number)
event:
    on_argument 69, inc word [cs:photos]

; debrief(char far *text, int landing, int year) -> score
; Success is a raw score of 1000 or more. Landing qualities 1 and 0 (the
; aircraft not parked at an airfield at the end: in the air, rolling,
; ejected from, in a field) cost 50 and 100, so enough photographs fail
; then too, and the text says so.
debrief:
    text_enter bx
    xor bx, bx                  ; the score
    cmp word [cs:lost], 0
    je .not_lost
    mov si, s_lost
    call put_str
    jmp .landing
.not_lost:
    call needed
    cmp [cs:photos], ax
    jb .short
    mov bx, 1000
    cmp word [bp+10], 1
    jbe .unsent
    mov si, s_good
    call put_str
    mov ax, [cs:photos]
    call put_dec
    mov si, s_frames
    call put_str
    jmp .out
.unsent:
    mov si, s_taken
    call put_str
    mov ax, [cs:photos]
    call put_dec
    mov si, s_not_in
    call put_str
    call landing_cost
    jmp .out
.short:
    cmp word [cs:photos], 0
    jne .some
    mov si, s_none
    call put_str
    jmp .landing
.some:
    push ax
    mov si, s_only
    call put_str
    mov ax, [cs:photos]
    call put_dec
    mov si, s_of
    call put_str
    pop ax
    call put_dec
    mov si, s_failed
    call put_str
; The films' words only when there were films.
.landing:
    call landing_cost
    jnc .out
    cmp word [cs:photos], 0
    je .out
    mov si, s_away
    call put_str
.out:
    debrief_report
    xor al, al
    stosb
    mov ax, bx
    text_leave bx

; AX = the photographs the variant wants.
needed:
    mov ax, 8
    cmp word [cs:variant], 1
    jne .done
    inc ax
.done:
    ret

; BX less the cost of the debrief's landing quality ([bp+10]); carry set
; when there was one. It stands after needed: the debrief ends in pop es,
; a byte 7, after which the world export would take a long run of code
; for a text; needed's 0 byte cuts the run short.
landing_cost:
    mov ax, [bp+10]
    cmp ax, 1
    ja .none                    ; carry clear
    sub bx, 50
    test ax, ax
    jnz .paid
    sub bx, 50
.paid:
    stc
.none:
    ret

    mission_put_str
    mission_put_place
    mission_put_dec
    mission_front_texts

s_head:      db "RECONNAISSANCE, ", 0
s_bridge_at: db "Photograph the bridge near ", 0
s_scouts:    db "Our scouts report a new bridge. Find it and photograph it", 0
s_take:      db ". Take at least ", 0
s_return:    db " photographs and return to ", 0
s_dot:       db ".", 0
s_intact:    db " Leave the bridge standing: if it is destroyed, the mission fails.", 0
s_site:      db "A SAM site guards the bridge.", 0
s_sites:     db "SAM sites guard the bridge.", 0
s_lost:      db "The bridge was destroyed, so the mission failed.", 0
s_good:      db "Excellent photographs: ", 0
s_frames:    db " frames.", 0
s_taken:     db "Good photographs: ", 0
s_not_in:    db " frames, but the films were not handed in at an airfield. The mission failed.", 0
s_only:      db "Only ", 0
s_of:        db " of ", 0
s_failed:    db " photographs. The mission failed.", 0
s_none:      db "No photographs were taken. The mission failed.", 0
s_away:      db " The films were not handed in at an airfield.", 0
; Debrief texts after a byte 7, as the world export finds them in a blob:
; one long enough to keep, one too short.
s_films:     db 7, "The films are in the map room; the bridge is marked for the bombers.", 0
s_short:     db 7, "Films lost.", 2

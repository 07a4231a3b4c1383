// SPDX-License-Identifier: GPL-3.0-or-later
// xsend: what a file manager and a window manager send to a window, for tests.
//   xsend drop WINDOW URI   drops one text/uri-list item on the window's middle as a file
//                           manager does (XDND version 5: Enter, Position, the target's
//                           Status, Drop, the data through XdndSelection, Finished); exits 0
//                           once the target said Finished and took the drop, 1 when it
//                           refused it or did not answer within 10 s
//   xsend close WINDOW      asks the window to close as a window manager does when the user
//                           clicks its close button (WM_PROTOCOLS / WM_DELETE_WINDOW)
//   xsend watch WINDOW      prints "watching" once it listens, then "unmapped T" and
//                           "destroyed T" (T: CLOCK_MONOTONIC seconds) as they happen; ends
//                           after "destroyed", when the server goes, or on standard input's end
#include <xcb/xcb.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kXdndVersion = 5 };

static xcb_connection_t* c;

static xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return atom;
}

static void Send(xcb_window_t to, xcb_atom_t type, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
    xcb_client_message_event_t e;
    memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = to;
    e.type = type;
    const uint32_t data[5] = {d0, d1, d2, d3, d4};
    memcpy(e.data.data32, data, sizeof data);
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
    xcb_flush(c);
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The next event, or NULL after timeout seconds, when the server went, or (with watchStdin)
// at the end of standard input.
static xcb_generic_event_t* NextEvent(double timeout, int watchStdin) {
    const double deadline = Now() + timeout;
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (e) return e;
        if (xcb_connection_has_error(c) || Now() >= deadline) return NULL;
        struct pollfd fds[2] = {{.fd = xcb_get_file_descriptor(c), .events = POLLIN}, {.fd = STDIN_FILENO, .events = POLLIN}};
        poll(fds, watchStdin ? 2 : 1, 100);
        if (watchStdin && fds[1].revents) {
            char buf[64];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0) return NULL;
        }
    }
}

static void Answer(const xcb_selection_request_event_t* r, const char* uri, xcb_atom_t uriList, xcb_atom_t targets) {
    xcb_selection_notify_event_t n;
    memset(&n, 0, sizeof n);
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r->time;
    n.requestor = r->requestor;
    n.selection = r->selection;
    n.target = r->target;
    n.property = r->property ? r->property : r->target;
    if (r->target == uriList) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, uriList, 8, (uint32_t)strlen(uri), uri);
    } else if (r->target == targets) {
        const xcb_atom_t list[2] = {targets, uriList};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, XCB_ATOM_ATOM, 32, 2, list);
    } else {
        n.property = XCB_ATOM_NONE;
    }
    xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&n);
    xcb_flush(c);
}

static int Drop(xcb_window_t target, const char* uriArg) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t aware = Atom("XdndAware"), selection = Atom("XdndSelection"), enter = Atom("XdndEnter"),
                     position = Atom("XdndPosition"), status = Atom("XdndStatus"), drop = Atom("XdndDrop"),
                     finished = Atom("XdndFinished"), copy = Atom("XdndActionCopy"), uriList = Atom("text/uri-list"),
                     targets = Atom("TARGETS");

    xcb_get_property_reply_t* p = xcb_get_property_reply(c, xcb_get_property(c, 0, target, aware, XCB_ATOM_ATOM, 0, 1), NULL);
    if (!p || xcb_get_property_value_length(p) < 4) {
        fprintf(stderr, "xsend: window 0x%x takes no drops (no XdndAware)\n", target);
        free(p);
        return 1;
    }
    uint32_t version = *(uint32_t*)xcb_get_property_value(p);
    free(p);
    if (version > kXdndVersion) version = kXdndVersion;

    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, target), NULL);
    xcb_translate_coordinates_reply_t* t =
        g ? xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, target, screen->root, (int16_t)(g->width / 2),
                                                                         (int16_t)(g->height / 2)), NULL)
          : NULL;
    free(g);
    if (!t) {
        fprintf(stderr, "xsend: no window 0x%x\n", target);
        return 1;
    }
    const uint32_t at = ((uint32_t)(uint16_t)t->dst_x << 16) | (uint16_t)t->dst_y;
    free(t);

    char* uri = malloc(strlen(uriArg) + 3);
    sprintf(uri, "%s\r\n", uriArg);
    const xcb_window_t source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
    Send(target, enter, source, version << 24, uriList, XCB_ATOM_NONE, XCB_ATOM_NONE);
    Send(target, position, source, 0, at, XCB_CURRENT_TIME, copy);

    int dropped = 0, accepted = 0, done = 0;
    const double deadline = Now() + 10;
    xcb_generic_event_t* e;
    while (!done && (e = NextEvent(deadline - Now(), 0))) {
        const int type = e->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
            if (m->type == status && !dropped) {
                accepted = m->data.data32[1] & 1;
                if (accepted) {
                    Send(target, drop, source, 0, XCB_CURRENT_TIME, 0, 0);
                    dropped = 1;
                } else {
                    fprintf(stderr, "xsend: the window refuses the drop\n");
                    done = 1;
                }
            } else if (m->type == finished) {
                // From version 5 on, the target says whether it took the drop.
                if (version >= 5 && !(m->data.data32[1] & 1)) accepted = 0;
                done = 1;
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            Answer((const xcb_selection_request_event_t*)e, uri, uriList, targets);
        }
        free(e);
    }
    free(uri);
    if (!done) fprintf(stderr, "xsend: no answer from window 0x%x\n", target);
    return done && accepted ? 0 : 1;
}

static int Close(xcb_window_t target) {
    Send(target, Atom("WM_PROTOCOLS"), Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0);
    // A round trip: the server has passed the message on before this client goes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

static int Watch(xcb_window_t target) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &mask);
    // Asked after the mask is in place: an unmap from now on is seen either way.
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, target), NULL);
    if (!a) {
        printf("destroyed %.6f\n", Now());
        return 0;
    }
    const int viewable = a->map_state != XCB_MAP_STATE_UNMAPPED;
    free(a);
    printf("watching\n");
    if (!viewable) printf("unmapped %.6f\n", Now());
    fflush(stdout);
    xcb_generic_event_t* e;
    while ((e = NextEvent(3600, 1))) {
        const int type = e->response_type & 0x7f;
        free(e);
        if (type == XCB_UNMAP_NOTIFY) printf("unmapped %.6f\n", Now());
        if (type == XCB_DESTROY_NOTIFY) {
            printf("destroyed %.6f\n", Now());
            fflush(stdout);
            break;
        }
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    const int drop = argc == 4 && strcmp(argv[1], "drop") == 0;
    const int closing = argc == 3 && strcmp(argv[1], "close") == 0;
    const int watch = argc == 3 && strcmp(argv[1], "watch") == 0;
    if (!drop && !closing && !watch) {
        fprintf(stderr, "usage: xsend drop WINDOW URI | close WINDOW | watch WINDOW\n");
        return 2;
    }
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "xsend: no X display\n");
        return 2;
    }
    const xcb_window_t target = (xcb_window_t)strtoul(argv[2], NULL, 0);
    const int status = drop ? Drop(target, argv[3]) : closing ? Close(target) : Watch(target);
    xcb_disconnect(c);
    return status;
}

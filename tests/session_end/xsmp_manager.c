// SPDX-License-Identifier: GPL-3.0-or-later
// xsmp_manager: a minimal X session manager (XSMP over ICE, libSM's server side) for
// tests. It listens on a fresh ICE socket and prints its address first:
//     SESSION_MANAGER <network ids>
// then takes one client. As real managers do, a newly registered client first gets a
// checkpoint: SaveYourself(local, no shutdown, no interaction, not fast), then SaveComplete.
// Commands on standard input, one a line:
//     end local|global|both         SaveYourself(that type, shutdown, no interaction, fast),
//                                   and Die once the client answers SaveYourselfDone
//     checkpoint local|global|both  SaveYourself(that type, no shutdown, no interaction,
//                                   not fast), and SaveComplete after SaveYourselfDone
//     quit                          leave
// Everything that happens is printed on standard output as "EVENT CLOCK_MONOTONIC-seconds
// [details]": registered, save-sent, checkpoint-done, save-done (of an end), die, closed
// (the client's CloseConnection), lost (its connection broke), refused (a command).
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kMaxListen = 8 };

static SmsConn client;       // the one client, once it asked for XSMP
static IceConn clientIce;    // its ICE connection, once accepted
static int shutdownSave;     // a SaveYourself with shutdown is out
static int checkpointOut;    // a SaveYourself without shutdown is out

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Report(const char* event, const char* format, ...) {
    printf("%s %.6f", event, Now());
    if (format) {
        va_list args;
        va_start(args, format);
        putchar(' ');
        vprintf(format, args);
        va_end(args);
    }
    putchar('\n');
    fflush(stdout);
}

static Bool AnyHost(char* hostname) {
    // Only a process that can reach the socket is a test's own: no cookie needed. The
    // name is libICE's to free.
    (void)hostname;
    return True;
}

static void IgnoreIoError(IceConn conn) { (void)conn; } // the default one exits

static Status RegisterClient(SmsConn conn, SmPointer data, char* previousId) {
    (void)data;
    free(previousId);
    char* id = SmsGenerateClientID(conn);
    if (!id) id = strdup("1test");
    const Status ok = SmsRegisterClientReply(conn, id);
    Report("registered", "%s", id);
    free(id);
    checkpointOut = 1;
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    return ok;
}

static void InteractRequest(SmsConn conn, SmPointer data, int dialogType) {
    (void)data, (void)dialogType;
    SmsInteract(conn); // not asked for with interaction "none"; answered all the same
}

static void InteractDone(SmsConn conn, SmPointer data, Bool cancelShutdown) { (void)conn, (void)data, (void)cancelShutdown; }

static void SaveYourselfRequest(SmsConn conn, SmPointer data, int type, Bool shutdown, int interact, Bool fast,
                                Bool global) {
    (void)conn, (void)data, (void)type, (void)shutdown, (void)interact, (void)fast, (void)global;
}

static void Phase2Request(SmsConn conn, SmPointer data) {
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

static void SaveYourselfDone(SmsConn conn, SmPointer data, Bool success) {
    (void)data;
    if (shutdownSave) {
        Report("save-done", "%d", success);
        shutdownSave = 0;
        SmsDie(conn);
        IceFlush(SmsGetIceConnection(conn));
        Report("die", NULL);
    } else if (checkpointOut) {
        checkpointOut = 0;
        SmsSaveComplete(conn);
        Report("checkpoint-done", "%d", success);
    }
}

static void CloseConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    Report("closed", NULL);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    client = NULL;
    clientIce = NULL;
}

static void SetProperties(SmsConn conn, SmPointer data, int count, SmProp** props) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    free(props);
}

static void DeleteProperties(SmsConn conn, SmPointer data, int count, char** names) {
    (void)conn, (void)data;
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}

static void GetProperties(SmsConn conn, SmPointer data) {
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

static Status NewClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char** failure) {
    (void)data;
    if (client) {
        *failure = strdup("this manager takes one client");
        return 0;
    }
    client = conn;
    memset(cb, 0, sizeof *cb);
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = Phase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

static int SaveType(const char* name) {
    if (strcmp(name, "local") == 0) return SmSaveLocal;
    if (strcmp(name, "global") == 0) return SmSaveGlobal;
    if (strcmp(name, "both") == 0) return SmSaveBoth;
    return -1;
}

// One command line from standard input; 0 when it asks to leave.
static int Command(const char* line) {
    if (strcmp(line, "quit") == 0) return 0;
    const int end = strncmp(line, "end ", 4) == 0;
    const int checkpoint = strncmp(line, "checkpoint ", 11) == 0;
    const char* typeName = end ? line + 4 : checkpoint ? line + 11 : "";
    const int type = SaveType(typeName);
    if (type < 0 || !client || shutdownSave || checkpointOut) {
        Report("refused", "%s", line);
        return 1;
    }
    if (end) {
        shutdownSave = 1;
        SmsSaveYourself(client, type, True, SmInteractStyleNone, True);
    } else {
        checkpointOut = 1;
        SmsSaveYourself(client, type, False, SmInteractStyleNone, False);
    }
    IceFlush(SmsGetIceConnection(client));
    Report("save-sent", "%s", line);
    return 1;
}

int main(void) {
    char error[256] = "";
    if (!SmsInitialize("kestrune-tests", "1.0", NewClient, NULL, AnyHost, sizeof error, error)) {
        fprintf(stderr, "xsmp_manager: SmsInitialize: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(IgnoreIoError);
    int count = 0;
    IceListenObj* listen = NULL;
    if (!IceListenForConnections(&count, &listen, sizeof error, error) || count == 0) {
        fprintf(stderr, "xsmp_manager: IceListenForConnections: %s\n", error);
        return 1;
    }
    if (count > kMaxListen) count = kMaxListen;
    for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listen[i], AnyHost);
    char* ids = IceComposeNetworkIdList(count, listen);
    printf("SESSION_MANAGER %s\n", ids);
    fflush(stdout);
    free(ids);

    char line[256];
    size_t used = 0;
    for (;;) {
        struct pollfd fds[kMaxListen + 2];
        int n = 0;
        fds[n++] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
        const int firstListen = n;
        for (int i = 0; i < count; ++i) fds[n++] = (struct pollfd){.fd = IceGetListenConnectionNumber(listen[i]), .events = POLLIN};
        const int iceAt = clientIce ? n : -1;
        if (clientIce) fds[n++] = (struct pollfd){.fd = IceConnectionNumber(clientIce), .events = POLLIN};
        if (poll(fds, (nfds_t)n, -1) < 0) continue;

        if (fds[0].revents) {
            const ssize_t got = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
            if (got <= 0) break;
            used += (size_t)got;
            line[used] = '\0';
            char* end;
            int stay = 1;
            while (stay && (end = strchr(line, '\n'))) {
                *end = '\0';
                stay = Command(line);
                used -= (size_t)(end + 1 - line);
                memmove(line, end + 1, used + 1);
            }
            if (!stay) break;
            if (used == sizeof line - 1) used = 0; // an overlong line: dropped
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[firstListen + i].revents) continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listen[i], &status);
            if (!conn || clientIce) {
                if (conn) IceCloseConnection(conn);
                continue;
            }
            clientIce = conn;
        }
        if (iceAt >= 0 && fds[iceAt].revents) {
            IceConn conn = clientIce;
            if (IceConnectionStatus(conn) == IceConnectPending) {
                IceProcessMessages(conn, NULL, NULL);
                if (IceConnectionStatus(conn) == IceConnectPending) continue;
            } else if (IceProcessMessages(conn, NULL, NULL) == IceProcessMessagesIOError) {
                Report("lost", NULL);
                if (client) SmsCleanUp(client);
                client = NULL;
                IceSetShutdownNegotiation(conn, False);
                IceCloseConnection(conn);
                clientIce = NULL;
                continue;
            }
            if (clientIce && IceConnectionStatus(clientIce) != IceConnectAccepted) {
                Report("lost", "setup failed");
                if (client) SmsCleanUp(client);
                client = NULL;
                IceCloseConnection(clientIce);
                clientIce = NULL;
            }
        }
    }
    IceFreeListenObjs(count, listen);
    return 0;
}

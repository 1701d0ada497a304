#!/usr/bin/python3
"""A print server that answers every request late, for tests of the print
queues against a slow print service.

    slowipp.py --delay SECONDS --printing SECONDS --state FILE
               [--end completed|aborted|purged] [--uncancellable]
               [--state-delay SECONDS] [--refuse-cancel]

Listens on a free port of 127.0.0.1 and prints "port N" on its first line.
It speaks just enough IPP over HTTP/1.1 for a client library to list the
queue "slow", create jobs, send them their document, cancel them, list
the active ones and ask for their state. Every request is read whole, then
the server waits the delay, and only then does what was asked and answers,
whether or not the client is still there: a client that gives up waiting
cannot know what came of its request. A job whose document has arrived
prints for the printing time and then ends as --end says: completed (the
default), aborted by the printer, or completed and at once purged (the
server no longer knows the job). It is not printed when it is cancelled
before; with --uncancellable a job that is printing refuses the cancel, and
with --refuse-cancel every cancel is refused as not authorised. A job's
state (Get-Job-Attributes) is answered after --state-delay when given, so
that it can come back before a cancel sent beside it is handled.

After every change the state file is written anew (atomically), one line
each:
    settled 0|1          (1: no request waits and no job is printing)
    job ID created=T document=T|- completed=T|- cancelled=T|- bytes=N aborted=T|- purged=T|- name=NAME
    request T OPERATION STATUS
with times in seconds since the server started. The document of job ID is
kept beside the state file as FILE.job-ID.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

A = None
T0 = time.monotonic()
lock = threading.Lock()
jobs = {}  # id -> dict
requests = []
inflight = 0
next_job = [1]

OPS = {0x0002: "Print-Job", 0x0005: "Create-Job", 0x0006: "Send-Document", 0x0008: "Cancel-Job",
       0x0009: "Get-Job-Attributes", 0x000A: "Get-Jobs", 0x000B: "Get-Printer-Attributes",
       0x4001: "CUPS-Get-Default", 0x4002: "CUPS-Get-Printers"}

OK, NOT_FOUND, NOT_POSSIBLE, NOT_AUTHORIZED, UNSUPPORTED = 0x0000, 0x0406, 0x0404, 0x0403, 0x0501
REFUSED_CANCEL = "not authorised to cancel this job"


def now():
    return time.monotonic() - T0


def fmt(t):
    return "-" if t is None else "%.3f" % t


def save():
    """Writes the state file; call with the lock held."""
    printing = sum(1 for r in jobs.values() if r["document"] is not None and not ended(r))
    lines = ["settled %d" % (1 if inflight == 0 and printing == 0 else 0)]
    for j in sorted(jobs):
        r = jobs[j]
        lines.append("job %d created=%s document=%s completed=%s cancelled=%s bytes=%d aborted=%s purged=%s name=%s" % (
            j, fmt(r["created"]), fmt(r["document"]), fmt(r["completed"]), fmt(r["cancelled"]), r["bytes"],
            fmt(r["aborted"]), fmt(r["purged"]), r["name"]))
    for t, op, status in requests:
        lines.append("request %s %s %04x" % (fmt(t), op, status))
    tmp = A.state + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, A.state)


def parse_ipp(body):
    """(operation, request id, {name: (tag, value bytes)}, document)."""
    if len(body) < 8:
        raise ValueError("short IPP request")
    _, op, rid = struct.unpack(">HHI", body[:8])
    attrs = {}
    i = 8
    while i < len(body):
        tag = body[i]
        i += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue  # a group delimiter
        nlen = struct.unpack(">H", body[i:i + 2])[0]
        name = body[i + 2:i + 2 + nlen].decode("utf-8", "replace")
        i += 2 + nlen
        vlen = struct.unpack(">H", body[i:i + 2])[0]
        value = body[i + 2:i + 2 + vlen]
        i += 2 + vlen
        if name and name not in attrs:
            attrs[name] = (tag, value)
    return op, rid, attrs, body[i:]


def attr(tag, name, value):
    if isinstance(value, str):
        value = value.encode()
    n = name.encode()
    return bytes([tag]) + struct.pack(">H", len(n)) + n + struct.pack(">H", len(value)) + value


def integer(tag, name, v):
    return attr(tag, name, struct.pack(">i", v))


def response(status, rid, groups=b"", message=None):
    said = attr(0x41, "status-message", message) if message else b""
    return (struct.pack(">HHI", 0x0200, status, rid) + b"\x01" + attr(0x47, "attributes-charset", "utf-8") +
            attr(0x48, "attributes-natural-language", "en") + said + groups + b"\x03")


def printer_group():
    uri = "ipp://127.0.0.1:%d/printers/slow" % A.port
    return (b"\x04" + attr(0x45, "printer-uri-supported", uri) + attr(0x42, "printer-name", "slow") +
            integer(0x23, "printer-state", 3) + attr(0x22, "printer-is-accepting-jobs", b"\x01") +
            integer(0x21, "printer-type", 0) + attr(0x44, "printer-uri-authentication-supported", "none") +
            attr(0x44, "uri-security-supported", "none") + attr(0x49, "document-format-supported",
                                                                "application/postscript") +
            attr(0x44, "media-default", "iso_a4_210x297mm") + attr(0x44, "media-supported", "iso_a4_210x297mm"))


def ended(r):
    return r["completed"] is not None or r["cancelled"] is not None or r["aborted"] is not None


def job_state(r):
    return 7 if r["cancelled"] is not None else 8 if r["aborted"] is not None else \
        9 if r["completed"] is not None else 5 if r["document"] is not None else 3


def job_group(j):
    r = jobs[j]
    return (b"\x02" + integer(0x21, "job-id", j) + attr(0x45, "job-uri", "ipp://127.0.0.1:%d/jobs/%d" % (A.port, j)) +
            attr(0x45, "job-printer-uri", "ipp://127.0.0.1:%d/printers/slow" % A.port) +
            attr(0x42, "job-name", r["name"]) + integer(0x23, "job-state", job_state(r)))


def job_of(attrs):
    if "job-id" in attrs:
        return struct.unpack(">i", attrs["job-id"][1])[0]
    if "job-uri" in attrs:
        try:
            return int(attrs["job-uri"][1].decode().rsplit("/", 1)[1])
        except ValueError:
            return 0
    return 0


def finish_printing(j):
    with lock:
        r = jobs[j]
        if not ended(r):
            r["aborted" if A.end == "aborted" else "completed"] = now()
            if A.end == "purged":
                r["purged"] = now()
        save()


def add_document(j, data):
    """The document arrives; with the lock held."""
    r = jobs[j]
    r["document"] = now()
    r["bytes"] = len(data)
    with open("%s.job-%d" % (A.state, j), "wb") as f:
        f.write(data)
    timer = threading.Timer(max(A.printing, 0.0), finish_printing, args=(j,))
    timer.daemon = True
    timer.start()


def new_job(attrs):
    j = next_job[0]
    next_job[0] += 1
    name = attrs["job-name"][1].decode("utf-8", "replace") if "job-name" in attrs else ""
    jobs[j] = {"created": now(), "document": None, "completed": None, "cancelled": None, "aborted": None,
               "purged": None, "bytes": 0, "name": name}
    return j


def handle(op, rid, attrs, data):
    """Does what the request asks; with the lock held. Returns the answer."""
    if op in (0x000B, 0x4001):
        return response(OK, rid, printer_group())
    if op == 0x4002:
        return response(OK, rid, printer_group())
    if op == 0x0005:
        return response(OK, rid, job_group(new_job(attrs)))
    if op == 0x0002:
        j = new_job(attrs)
        add_document(j, data)
        return response(OK, rid, job_group(j))
    if op == 0x000A:
        which = attrs["which-jobs"][1].decode() if "which-jobs" in attrs else "not-completed"
        return response(OK, rid, b"".join(job_group(j) for j in sorted(jobs)
                                          if jobs[j]["purged"] is None and (which != "not-completed" or not ended(jobs[j]))))
    j = job_of(attrs)
    if op in (0x0006, 0x0008, 0x0009) and (j not in jobs or jobs[j]["purged"] is not None):
        return response(NOT_FOUND, rid)
    if op == 0x0006:
        add_document(j, data)
        return response(OK, rid, job_group(j))
    if op == 0x0008:
        r = jobs[j]
        if A.refuse_cancel:
            return response(NOT_AUTHORIZED, rid, message=REFUSED_CANCEL)
        if ended(r) or (A.uncancellable and r["document"] is not None):
            return response(NOT_POSSIBLE, rid)
        r["cancelled"] = now()
        return response(OK, rid)
    if op == 0x0009:
        return response(OK, rid, job_group(j))
    return response(UNSUPPORTED, rid)


def read_line(f):
    line = f.readline(65536)
    if not line:
        raise EOFError
    return line.decode("latin-1").rstrip("\r\n")


def read_body(f, headers):
    if headers.get("transfer-encoding", "").lower() == "chunked":
        body = b""
        while True:
            size = int(read_line(f).split(";")[0], 16)
            if size == 0:
                while read_line(f):
                    pass
                return body
            body += f.read(size)
            read_line(f)
    n = int(headers.get("content-length", "0"))
    return f.read(n) if n else b""


def serve(conn):
    global inflight
    f = conn.makefile("rb")
    try:
        while True:
            request_line = read_line(f)
            if not request_line:
                continue
            headers = {}
            while True:
                line = read_line(f)
                if not line:
                    break
                k, _, v = line.partition(":")
                headers[k.strip().lower()] = v.strip()
            if headers.get("expect", "").lower() == "100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            body = read_body(f, headers)
            if not request_line.startswith("POST"):
                conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                continue
            op, rid, attrs, data = parse_ipp(body)
            with lock:
                inflight += 1
                save()
            time.sleep(A.state_delay if op == 0x0009 and A.state_delay is not None else A.delay)
            with lock:
                answer = handle(op, rid, attrs, data)
                status = struct.unpack(">H", answer[2:4])[0]
                requests.append((now(), OPS.get(op, "0x%04x" % op), status))
                inflight -= 1
                save()
            try:
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                             % len(answer) + answer)
            except OSError:
                return  # the client has gone; what it asked is done all the same
    except (EOFError, OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    global A
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--delay", type=float, required=True)
    ap.add_argument("--printing", type=float, required=True)
    ap.add_argument("--state", required=True)
    ap.add_argument("--end", choices=("completed", "aborted", "purged"), default="completed")
    ap.add_argument("--uncancellable", action="store_true")
    ap.add_argument("--state-delay", type=float)
    ap.add_argument("--refuse-cancel", action="store_true")
    A = ap.parse_args()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    A.port = srv.getsockname()[1]
    with lock:
        save()
    print("port %d" % A.port, flush=True)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

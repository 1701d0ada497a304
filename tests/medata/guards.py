#!/usr/bin/python3
"""Lists the public operations of the model data library that an exception
could leave.

The library never throws to its callers: a public operation that can
allocate is a function-try-block whose handler turns what it caught into an
entry and the operation's failure value (a constructor catches in its body).
This reads the library's headers for the public member functions of their
classes and the library's sources for their definitions, and names every
definition that is no function-try-block and is not in the table below of
operations that take no allocation and call nothing that throws. An inline
public operation that hands back an owning text or array by value is named
too: making the copy can fail in the caller's hands.

Usage: guards.py <medata directory>; exit status 1 when it names any.
"""
import pathlib
import re
import sys

# Operations that need no guard, with the reason. A row whose operation is
# gone, or now guarded, is named too, so that the table stays true.
UNGUARDED_BY_DESIGN = {
    # Entries and the list itself: adding an entry catches its own refusal.
    "MEErr::AddErr": "catches its own refusal; the entry is then lost",
    "MEErr::GetErr": "copies into the caller's buffer; the text form catches",
    "MEErr::KillErr": "erases entries only",
    "MEErr::RefusalSince": "reads entries only",
    "MEErr::GetLine": "reads entries only",
    "MEErr::GetSourceFile": "reads entries only",
    "MEDataSet::ErrorHandler": "adds an entry, which catches its own refusal",
    "MEScheme::ErrorHandler": "adds an entry, which catches its own refusal",
    # Handlers' helpers: they run inside handlers and report without throwing.
    "MEDataSet::InvalidateDataSet": "closes the file and clears an id",
    "MEDataSet::UnableToOpen": "catches the refused joining of its texts",
    "MEDataSet::UnableToCreate": "catches the refused joining of its texts",
    "MEDataSet::RefusedOpening": "noexcept; makes the entry of what was caught",
    "MEScheme::InvalidateScheme": "clears an id",
    # Plain readers and setters of members.
    "MEDataSet::InitializeObject": "clears texts and sets numbers; clearing frees nothing it needs",
    "MEDataSet::IsPathAbsolute": "reads its argument only",
    "MEDataSet::GetSchemeName": "reads the table through GetSchemeInfo, which is guarded",
    "MEDataSet::GetSchemeType": "reads the table through GetSchemeInfo, which is guarded",
    "MEDataSet::GetSchemeFileName": "reads the table through GetSchemeInfo, which is guarded",
    "MEDataSet::GetModelsRunning": "counts flags of the table",
    "MEDataSet::GetDataSetParameters": "copies numbers out",
    "MEDataSet::GetSchemePrefix": "formats into a fixed field",
    "MEDataSet::ForgetScheme": "clears pointers in the tables and drops a cut-off scheme's entry; allocates nothing",
    "MEScheme::Is_Valid": "reads members",
    "MEScheme::GetInternalFrameNo": "reads a table by checked index",
    "MEScheme::GetDataClass": "hands out a member's text",
    "MEScheme::GetSource": "hands out a member's text",
    "MEScheme::GetModel": "hands out a member's text",
    "MEScheme::GetDescription": "hands out a member's text",
    "MEScheme::GetLocConfig": "reads members",
    "MEScheme::GetCoordSystemString": "hands out a member's text",
    "MEScheme::GetCoordUnits": "hands out a member's text",
    "MEScheme::GetNumSubstances": "reads a member",
    "MEScheme::ExistsMaskforScheme": "reads a member",
    "MEScheme::ExistsMaskforVar": "reads a record by checked index",
    "MEScheme::GetNumMaskConditions": "reads a member",
    "MEScheme::GetConditionID": "reads a table by checked index",
    "MEScheme::ToggleAutomaticVarMasking": "sets a member",
    "MEScheme::MaxMinInq": "reads members",
    "MEScheme::IsVarRecordOld": "compares numbers of two records",
    "MEScheme::GetFrameID": "searches the time table",
    "MEScheme::IsWriteFrameValid": "compares numbers",
    "MEScheme::GetFileOfFrame": "reads a table by checked index",
    "MEScheme::SetMaxFileSize": "sets a member",
    "MEScheme::CalculateDataSize": "adds up sizes of the records",
    "MEScheme::FormatDataFileName": "formats through FormatSchemeFileName, whose refusal is its result",
    "MEParticle::GetParticleConfig": "reads members",
    "MEScheme::CheckPathSize": "compares what two guarded operations give",
    "MEScheme::CreateFloatingScheme": "does nothing",
    "MEScheme::UnableToRead": "adds an entry",
    "MEScheme::AbandonOpen": "noexcept; closes files and clears ids",
    "MEScheme::CarryDataSetEntry": "copies an entry through a fixed field and adds it, which catches its own refusal",
    "MEScheme::LockRefused": "adds an entry through CarryDataSetEntry or ErrorHandler, which catch their own refusals",
    "MEScheme::TakeHeaderIds": "noexcept; takes ids already looked up",
    "MEScheme::CutOff": "noexcept; sets a flag and clears ids through TakeHeaderIds",
    "MEScheme::LookUpHeaderIds": (
        "a step of the data set's guarded RemoveScheme: a refusal must reach that handler, which puts the data set back"
    ),
    # Constructors that allocate catch in their bodies; these do not allocate
    # (short type texts) or hand over to a guarded operation.
    "MEDataSet::MEDataSet": "hands over to Open or CreateDataSet, which are guarded",
    "MEScheme::MEScheme": "catches in its body; the default one hands over to InitializeObject",
    "MEGrid::MEGrid": "catches in its body; the default one sets short texts",
    "MEDiscrete::MEDiscrete": "catches in its body; the default one sets short texts",
    "MEParticle::MEParticle": "sets short texts over the guarded construction of its base",
    # Hand over to a guarded operation or helper and do nothing else.
    "MEDataSet::OpenSchemeFile": "its whole body is one try block whose handler reports",
    "MEDataSet::CreateGrid": "hands over to MakeScheme, whose body is guarded",
    "MEDataSet::CreateDiscrete": "hands over to MakeScheme, whose body is guarded",
    "MEDataSet::CreateParticle": "hands over to MakeScheme, whose body is guarded",
    "MEDataSet::OpenGrid": "hands over to a guarded lookup by kind",
    "MEDataSet::OpenDiscrete": "hands over to a guarded lookup by kind",
    "MEDataSet::OpenParticle": "hands over to a guarded lookup by kind",
    "MEScheme::StartNextFrame": "reports a read-only scheme, then one try block undoes what it began",
    "MEScheme::SetSource": "hands over to WriteHeaderText, which is guarded",
    "MEScheme::SetModel": "hands over to WriteHeaderText, which is guarded",
    "MEParticle::WriteSource": "the one-point form hands over to the guarded box form",
    "MEParticle::WriteParticleID": "the one-point form hands over to the guarded box form",
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    # String and character literals hold no braces the scan should count.
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\])'", "''", text)


def matching(text, at):
    """Index just past the brace that closes the one at `at`."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


OWNING_BY_VALUE = re.compile(r"^\s*(static\s+)?(virtual\s+)?std::(string|vector<[^>]*>)\s+\w+\s*\(")


def public_operations(header_text, bases):
    """{class: set of public member names}, and inline ones returning an
    owning value: [(class, name)]. Fills `bases` {class: its bases}."""
    text = strip_comments(header_text)
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    found = {}
    by_value = []
    for m in re.finditer(r"\b(class|struct)\s+(\w+)\s*(final\s*)?(:[^{;]*)?\{", text):
        name, kind = m.group(2), m.group(1)
        bases[name] = re.findall(r"(\w+)\s*(?:,|$)", (m.group(4) or ":").strip(": "))
        start = m.end() - 1
        end = matching(text, start)
        body = text[start + 1 : end - 1]
        access = "public" if kind == "struct" else "private"
        members = found.setdefault(name, set())
        i = 0
        statement = ""
        while i < len(body):
            c = body[i]
            if c == "{":
                close = matching(body, i)
                head = statement.strip()
                if access == "public" and "(" in head and not re.match(r"(struct|class|enum|union)\b", head):
                    op = operation_name(head)
                    if op:
                        members.add(op)
                        if OWNING_BY_VALUE.match(head):
                            by_value.append((name, op))
                statement = ""
                i = close
                # An inline body may be followed by nothing or by ';'.
                continue
            if c == ";":
                head = statement.strip()
                if access == "public" and "(" in head:
                    op = operation_name(head)
                    if op:
                        members.add(op)
                statement = ""
            else:
                statement += c
                label = re.search(r"\b(public|protected|private)\s*:\s*$", statement)
                if label and not statement.rstrip().endswith("::"):
                    access = label.group(1)
                    statement = ""
            i += 1
    return found, by_value


def operation_name(declaration):
    """The member function a declaration names, or None (fields, friends,
    deleted or defaulted members, operators)."""
    if re.search(r"=\s*(delete|default)\s*$", declaration) or "operator" in declaration:
        return None
    if declaration.startswith(("friend", "using", "typedef", "enum")):
        return None
    before = declaration.split("(", 1)[0]
    if "=" in before:
        return None
    m = re.search(r"(~?\w+)\s*$", before)
    return m.group(1) if m else None


DEFINITION = re.compile(r"^(?:[\w:<>,*&\s]+?\s+[*&]?)?(\w+)::(~?\w+)\s*\(", re.M)


def definitions(source_text):
    """(class, name, guarded) for every out-of-line member definition."""
    text = strip_comments(source_text)
    for m in DEFINITION.finditer(text):
        line_start = text.rfind("\n", 0, m.start()) + 1
        if text[line_start : m.start()].strip():
            continue
        # Past the parameters: to the body's brace, or a ';' (a call, not a definition).
        depth = 0
        i = m.end() - 1
        while i < len(text):
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        rest = re.match(r"[^;{]*", text[i + 1 :]).group(0)
        if text[i + 1 + len(rest) : i + 2 + len(rest)] != "{":
            continue
        cls, name = m.group(1), m.group(2)
        body_start = i + 1 + len(rest)
        body = text[body_start : matching(text, body_start)]
        constructor = name == cls
        guarded = re.search(r"\btry\s*$", rest) is not None or (constructor and "catch" in body)
        yield cls, name, guarded, name.startswith("~")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "medata")
    public = {}
    bases = {}
    by_value = []
    for header in sorted(root.glob("*.h")):
        found, inline = public_operations(header.read_text(), bases)
        for cls, names in found.items():
            public.setdefault(cls, set()).update(names)
        by_value += inline

    # The library's face: the error list and the classes that keep one
    # (data sets, schemes and their kinds). Records and guards inside them
    # are used only from operations that are guarded themselves.
    def keeps_list(cls):
        return cls == "MEErrHolder_c" or any(keeps_list(b) for b in bases.get(cls, ()))

    public = {c: n for c, n in public.items() if c == "MEErr" or keeps_list(c)}
    named = [f"{c}::{n}: hands back an owning value from an inline body" for c, n in by_value if c in public]
    seen = set()
    unguarded = set()
    for source in sorted(root.glob("*.cpp")):
        for cls, name, guarded, destructor in definitions(source.read_text()):
            if destructor or name not in public.get(cls, ()):
                continue
            key = f"{cls}::{name}"
            seen.add(key)
            if guarded:
                continue
            unguarded.add(key)
            if key not in UNGUARDED_BY_DESIGN:
                named.append(f"{key}: no function-try-block ({source.name})")
    for key in sorted(UNGUARDED_BY_DESIGN):
        if key not in seen:
            named.append(f"{key}: listed as needing no guard, but no such public operation is defined")
        elif key not in unguarded:
            named.append(f"{key}: listed as needing no guard, but every definition is guarded")
    for line in sorted(set(named)):
        print(line)
    return 1 if named else 0


if __name__ == "__main__":
    sys.exit(main())

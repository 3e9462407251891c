#!/usr/bin/python3
"""Fails when scripts/setup would leave a fresh Debian 12 without something
the tests or the program need: setup_packages.py <source folder>.

Every program a test requires or runs (QM_REQUIRE_TOOL, a tool's
QM_REQUIRE_AVAILABLE, RunProcess, QProcess::start, findExecutable in tests/
and bench/), every program the program itself starts (src/: handed to
StartDetached or a process's start, or held by a name ending in "program",
as kProgram and elevationProgram) and every Python module a test requires
must come from a package that setup lists, or from an essential one; where
setup lists clang, it must list the runtime that clang's sanitizer and fuzzer
links need too, for clang installs it only as a recommendation.

Which package holds what is written down below rather than asked of dpkg, so
that the check means the same before setup has run; where dpkg knows the
program (after setup), it has to agree with the table, so the table cannot
go stale unnoticed."""
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

# Program (as the tests name it) -> the package setup lists for it.
PROGRAM_PACKAGES = {
    "/bin/sh": "dash",
    "/usr/bin/fc-cache": "fontconfig",
    "/usr/bin/python3": "python3",
    "Xvfb": "xvfb",
    "appstreamcli": "appstream",
    "cat": "coreutils",
    "dbus-daemon": "dbus-daemon",
    "desktop-file-validate": "desktop-file-utils",
    "fc-cache": "fontconfig",
    "fc-list": "fontconfig",
    "fc-query": "fontconfig",
    "file": "file",
    "gif2rgb": "giflib-tools",
    "giftext": "giflib-tools",
    "hb-shape": "libharfbuzz-bin",
    "md5sum": "coreutils",
    "ots-sanitize": "opentype-sanitizer",
    "pkexec": "pkexec",
    "pdfimages": "poppler-utils",
    "pdfinfo": "poppler-utils",
    "pdftoppm": "poppler-utils",
    "pdftotext": "poppler-utils",
    "rcc": "qt6-base-dev-tools",
    "scanimage": "sane-utils",
    "sleep": "coreutils",
    "tiff2rgba": "libtiff-tools",
    "tiffcp": "libtiff-tools",
    "ttfautohint": "ttfautohint",
    "woff2_compress": "woff2",
    "woff2_decompress": "woff2",
    "xdg-open": "xdg-utils",
}

# Requirements whose program is computed in the test: the expression as the
# test writes it -> the program and where it lies.
COMPUTED_PROGRAMS = {
    "rccPath.c_str()": ("rcc", "/usr/lib/qt6/libexec/rcc"),
}

# Names tests run to see a missing program fail; nothing installs them.
NOT_PROGRAMS = {"/nonexistent/program"}

# Python modules outside the standard library -> their package.
PYTHON_PACKAGES = {
    "booleanOperations": "python3-booleanoperations",
    "brotli": "python3-brotli",
    "fontTools": "python3-fonttools",
    "numpy": "python3-numpy",
}

# Packages every Debian system has (Essential: yes).
ESSENTIAL = {"coreutils", "dash"}

# Debian 12's clang is clang 14; the runtimes of clang N are libclang-rt-N-dev.
DEFAULT_CLANG = "14"
# What the test and fuzz builds link: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (with its C++ part).
CLANG_RUNTIMES = ["fuzzer", "asan", "ubsan_standalone", "ubsan_standalone_cxx"]

LITERAL = r'(?:QStringLiteral\()?"([^"]+)"'
PROGRAM_PATTERNS = [
    re.compile(r"QM_REQUIRE_TOOL\(\s*" + LITERAL),
    re.compile(r'QM_REQUIRE_AVAILABLE\([^;]*?,\s*"tool",\s*' + LITERAL),
    re.compile(r"RunProcess\(\s*" + LITERAL),
    re.compile(r"\.start\(\s*" + LITERAL),
    re.compile(r"findExecutable\(\s*" + LITERAL),
]
# How the program's sources name a program they start.
SOURCE_PROGRAM_PATTERNS = [
    re.compile(r"(?:StartDetached|startDetached|\.start)\(\s*" + LITERAL),
]
# A statement that sets a variable or constant named ...program or ...Program:
# every literal in it is a program.
PROGRAM_STATEMENT = re.compile(r"\b\w*[Pp]rogram\s*=([^;]*);")
PLAIN_LITERAL = re.compile(r'"([^"]+)"')
COMPUTED_PATTERN = re.compile(r"QM_REQUIRE_TOOL\(\s*([^\"Q][^;]*?)\);")
MODULE_PATTERN = re.compile(r"QM_REQUIRE_PYTHON_MODULE\(\s*" + LITERAL)


def setup_packages(root):
    text = (root / "scripts/setup").read_text(encoding="utf-8")
    block = re.search(r"^packages=\((.*?)^\)", text, re.M | re.S)
    if not block:
        sys.exit("scripts/setup: no packages=( ... ) list")
    lines = (line.split("#", 1)[0] for line in block.group(1).splitlines())
    return {word for line in lines for word in line.split()}


def test_sources(root):
    for folder in ("tests", "bench"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.name != "TestSupport.h":
                yield path


def requirements(root):
    """(programs, computed programs, modules), each mapped to a file naming it."""
    programs, computed, modules = {}, {}, {}
    for path in test_sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        where = str(path.relative_to(root))
        for pattern in PROGRAM_PATTERNS:
            for name in pattern.findall(text):
                if name not in NOT_PROGRAMS:
                    programs.setdefault(name, where)
        for expression in COMPUTED_PATTERN.findall(text):
            computed.setdefault(expression.strip(), where)
        for name in MODULE_PATTERN.findall(text):
            modules.setdefault(name, where)
    return programs, computed, modules


def started_programs(root):
    """The programs src/ starts, each mapped to a file naming it."""
    programs = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        where = str(path.relative_to(root))
        names = [name for pattern in SOURCE_PROGRAM_PATTERNS for name in pattern.findall(text)]
        for statement in PROGRAM_STATEMENT.findall(text):
            names += PLAIN_LITERAL.findall(statement)
        for name in names:
            programs.setdefault(name, where)
    return programs


def dpkg_available():
    return shutil.which("dpkg-query") is not None


def owners(paths):
    """path -> the packages dpkg says hold it, tried also across the merged /usr."""
    def alternative(path):
        return path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path

    asked = sorted({p for path in paths for p in (path, alternative(path))})
    run = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, text=True)
    held = {}
    for line in run.stdout.splitlines():
        packages, _, path = line.partition(": ")
        held.setdefault(path, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return {path: held.get(path, set()) | held.get(alternative(path), set()) for path in paths}


def package_field(package, field):
    run = subprocess.run(["dpkg-query", "-W", "-f=${" + field + "}", package],
                         capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else ""


def direct_dependencies(package):
    fields = package_field(package, "Pre-Depends") + "," + package_field(package, "Depends")
    return {re.split(r"[\s:(]", alternative.strip())[0]
            for clause in fields.split(",") for alternative in clause.split("|")
            if alternative.strip()}


def disagreements(installed):
    """What dpkg says against the table: installed is a list of (package, path)."""
    held = owners([path for _, path in installed])
    found = []
    for package, path in installed:
        if not held[path]:
            found.append(f"dpkg knows no package holding {path}")
        elif package not in held[path] and not held[path] & direct_dependencies(package):
            found.append(f"{path} is in {', '.join(sorted(held[path]))}, "
                         f"not in {package} as this check's table says")
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    listed = setup_packages(root)
    programs, computed, modules = requirements(root)
    if not programs or not modules:
        sys.exit("no test requires a program or a Python module: the patterns here are stale")
    started = started_programs(root)
    if not started:
        sys.exit("the program's sources start no program: the patterns here are stale")
    for name, where in started.items():
        programs.setdefault(name, where)
    strict = os.environ.get("QM_REQUIRE_TOOLS") == "1"
    check_installed = dpkg_available()
    problems = []
    notes = []
    installed = []
    if check_installed:
        problems += [f"{package} is not an essential package, so scripts/setup has to list it"
                     for package in sorted(ESSENTIAL)
                     if package_field(package, "Essential") != "yes"]

    def need(package, what):
        if package in listed or package in ESSENTIAL:
            return True
        problems.append(f"{what} comes from {package}, which scripts/setup does not list")
        return False

    for expression, where in sorted(computed.items()):
        if expression not in COMPUTED_PROGRAMS:
            problems.append(f"{where} requires the program {expression}: name it in "
                            "COMPUTED_PROGRAMS of this check")
            continue
        programs.setdefault(COMPUTED_PROGRAMS[expression][0], where)

    def require(what, where, package, label, locate):
        """One program or module: listed by setup, and installed where dpkg agrees.
        locate gives its file, or None when it is not there."""
        if not need(package, f"{where}: {what}") or not check_installed:
            return
        path = locate()
        if path is None:
            (problems if strict else notes).append(
                f"{label} is not installed (scripts/setup installs {package})")
            return
        installed.append((package, path))

    def program_file(name):
        path = dict(COMPUTED_PROGRAMS.values()).get(name) or shutil.which(name)
        return path if path is not None and os.path.exists(path) else None

    def module_file(top):
        spec = importlib.util.find_spec(top)
        return None if spec is None else spec.origin

    for name, where in sorted(programs.items()):
        package = PROGRAM_PACKAGES.get(name)
        if package is None:
            problems.append(f"{where} runs {name}: name its Debian package in PROGRAM_PACKAGES "
                            "of this check and in scripts/setup")
            continue
        require(f"the program {name}", where, package, name, lambda: program_file(name))

    stdlib = set(sys.stdlib_module_names)
    for name, where in sorted(modules.items()):
        top = name.split(".")[0]
        if top in stdlib:
            need("python3", f"{where}: the Python module {name}")
            continue
        package = PYTHON_PACKAGES.get(top)
        if package is None:
            problems.append(f"{where} requires the Python module {name}: name its Debian "
                            "package in PYTHON_PACKAGES of this check and in scripts/setup")
            continue
        require(f"the Python module {name}", where, package, f"the Python module {name}",
                lambda: module_file(top))

    clangs = sorted(p for p in listed if re.fullmatch(r"clang(-\d+)?", p))
    for clang in clangs:
        version = clang.partition("-")[2] or DEFAULT_CLANG
        runtime = f"libclang-rt-{version}-dev"
        need(runtime, f"scripts/setup lists {clang}: the runtime library that its "
                      "sanitised and fuzz builds link")
        if not check_installed or shutil.which(clang) is None:
            continue
        resources = subprocess.run([clang, "-print-resource-dir"], capture_output=True,
                                   text=True).stdout.strip()
        for library in CLANG_RUNTIMES:
            path = f"{resources}/lib/linux/libclang_rt.{library}-x86_64.a"
            if not os.path.exists(path):
                (problems if strict else notes).append(
                    f"{clang} cannot link the test build: {path} is missing "
                    f"(scripts/setup installs {runtime})")
                continue
            installed.append((runtime, path))

    if installed:
        problems += disagreements(installed)
    for note in notes:
        print("note:", note)
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"{len(programs)} programs ({len(started)} of them started by the program), "
          f"{len(modules)} Python modules"
          f"{' and the clang runtime' if clangs else ''}: all from scripts/setup's packages"
          f"{', as dpkg confirms' if check_installed else ''}")


main()

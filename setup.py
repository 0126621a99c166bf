"""The build of the Python module korva for pip (pyproject.toml).

The extension korva._korva is built by CMake, the project's own build, with
KORVA_PYTHON=ON (python/CMakeLists.txt: pybind11 found as a CMake package,
Debian's pybind11-dev), for the interpreter that runs this build; the
package's Python files come from python/korva. The build's files stay under
build/python-package (KORVA_JOBS: the parallel jobs, default every CPU;
CMAKE_ARGS: more options for CMake, e.g. "-DKORVA_MPI=ON").

    python3 -m pip install --no-build-isolation .
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
BUILD = ROOT / "build" / "python-package"


def project_version():
    """The version of the project (CMakeLists.txt), korva.__version__ too."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(korva VERSION ([0-9.]+)", text)
    if not match:
        sys.exit("setup.py: no project version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the repository with KORVA_PYTHON=ON and builds the
    extension's target only, then puts the module where setuptools wants it."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("KORVA_JOBS", str(os.cpu_count() or 1))
        configure = ["cmake", "-S", str(ROOT), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                     "-DKORVA_BENCHMARKS=OFF", "-DKORVA_PYTHON=ON",
                     f"-DPython_EXECUTABLE={sys.executable}",
                     *shlex.split(os.environ.get("CMAKE_ARGS", ""))]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "korva_python", "-j", jobs],
                       check=True)
        built = sorted((build / "python" / "korva").glob("_korva*"))
        built = [b for b in built if b.suffix in (".so", ".pyd")]
        if len(built) != 1:
            sys.exit(f"setup.py: the CMake build made {len(built)} extension modules, not one")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[CMakeExtension("korva._korva")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD)}, "egg_info": {"egg_base": str(BUILD)}},
)

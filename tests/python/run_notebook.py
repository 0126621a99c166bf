#!/usr/bin/env python3
"""Executes a notebook top to bottom with nbclient on Python's own kernel
(ipykernel) in the notebook's folder; a cell that fails fails the run.

usage: run_notebook.py NOTEBOOK
"""
import pathlib
import sys

import nbclient
import nbformat

path = pathlib.Path(sys.argv[1]).resolve()
notebook = nbformat.read(path, as_version=4)
client = nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3",
                                 resources={"metadata": {"path": str(path.parent)}})
client.execute()
print(f"{path.name}: {len(notebook.cells)} cells executed")

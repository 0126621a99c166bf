#!/bin/bash
# A Slurm batch job: korva-plan's window search for every reflection of a
# protein crystal to 2 A, over 8 nodes, one rank per node using all of its
# CPUs. Submit with `sbatch docs/korva-plan-windows.sbatch` from the folder
# that holds the deck (and its measured-data file, if it names one): every
# rank reads them there, so it must be on a file system all nodes see.
#
# The job may meet the time limit: the checkpoint keeps every finished
# reflection, and the same job submitted again (sbatch, or --requeue on
# preemption) takes up where it stopped and ends with the same output as one
# run through. The outputs appear only when the search is complete; the
# checkpoint is removed then.
#SBATCH --job-name=korva-plan
#SBATCH --nodes=8
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=32
#SBATCH --time=02:00:00
#SBATCH --output=korva-plan-%j.log
#SBATCH --requeue
set -euo pipefail

deck=lysozyme.deck
# korva-plan of a build with -DKORVA_MPI=ON (Open MPI), on the nodes' PATH.
# mpirun takes the nodes from Slurm's allocation; each rank is bound to the
# CPUs of its task (--cpus-per-task) and korva-plan uses every CPU of its
# affinity mask. (Where Open MPI is built with Slurm's PMI, `srun
# --cpu-bind=cores korva-plan ...` does the same.)
mpirun --map-by "ppr:1:node:PE=${SLURM_CPUS_PER_TASK}" --bind-to core \
  korva-plan windows "$deck" --dmin 2 --threshold 1% --width 0.5 \
  --checkpoint "$deck.windows.checkpoint" \
  --results windows.json --csv windows.csv > windows.lst

// The precompiled Qt headers of the test programs are made with this file.
